#include "windows/app_account.h"

#include <optional>
#include <utility>

#include "apps/account_id.h"
#include "base/state_files.h"
#include "host/app_host_state.h"
#include "windows/account_change_closing.h"

namespace corvella::apphost {
namespace {

// Replaced whole through a temporary file: a kill in the middle leaves the old account or the
// new one, never an empty file. The error is the system's own text.
std::optional<HostError> write_account_file(const std::filesystem::path& path,
                                            const AppAccountState& account) {
  const std::string text =
      account.kind == AppAccountState::Kind::kNone ? std::string("-") : account.id;
  if (auto written = core::write_state_file(path, text); !written)
    return HostError::io(written.error());
  return std::nullopt;
}

}  // namespace

CommandAnswer app_account(CommandCall& call) {
  CORVELLA_TRY(user, call.args.optional_text("user"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  AppAccountState next{AppAccountState::Kind::kNone, {}};
  if (user) {
    auto id = core::parse_account_id(*user);
    if (!id) return refuse(HostError{HostError::Kind::Refused, {}});
    next = {AppAccountState::Kind::kAccount, *id};
  }
  auto& state = app_host_state(call.app);
  std::optional<HostError> not_written;
  {
    // Held across the write, so that of two overlapping changes the file keeps the one that
    // memory keeps.
    CORVELLA_TRY_OR(held, lock_or_error(state.app_account), refuse);
    if (held.get() == next) return AnswerValue();
    held.get() = next;
    if (state.app_account_path) not_written = write_account_file(*state.app_account_path, next);
  }
  // The new account is in force even when the file could not keep it: windows built under the
  // old one must go all the same.
  CommandAnswer answer = not_written ? refuse(*not_written) : CommandAnswer(AnswerValue());
  // The answer comes once the old windows are closed, from a thread of the closing's own: the
  // 2.5 s pause never holds a command worker.
  if (auto later = call.defer()) {
    call.app.runtime().spawn_blocking(
        [app = call.app, later = std::move(later), answer = std::move(answer)]() mutable {
          close_app_windows_after_account_change(app);
          later(std::move(answer));
        });
    return AnswerValue();
  }
  close_app_windows_after_account_change(call.app);
  return answer;
}

}  // namespace corvella::apphost
