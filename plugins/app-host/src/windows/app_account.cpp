#include "windows/app_account.h"

#include <cstdio>
#include <thread>

#include "apps/account_id.h"
#include "base/main_thread.h"
#include "base/state_files.h"
#include "windows/app_windows.h"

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

std::vector<std::string> open_app_window_labels(const fw::App& app) {
  std::vector<std::string> labels;
  for (const auto& label : app.window_labels())
    if (core::parse_app_slug(label)) labels.push_back(label);
  return labels;
}

}  // namespace

CommandAnswer app_account(CommandCall& call) {
  auto user = call.args.optional_text("user");
  if (!user) return core::err(user.error());
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  AppAccountState next{AppAccountState::Kind::kNone, {}};
  if (user.value()) {
    auto id = core::parse_account_id(*user.value());
    if (!id) return refuse(HostError{HostError::Kind::Refused, {}});
    next = {AppAccountState::Kind::kAccount, *id};
  }
  auto& state = app_host_state(call.app);
  std::optional<HostError> not_written;
  {
    // Held across the write, so that of two overlapping changes the file keeps the one that
    // memory keeps.
    auto held = lock_or_error(state.app_account);
    if (!held) return refuse(held.error());
    if (held.value().get() == next) return AnswerValue();
    held.value().get() = next;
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

void close_app_windows_after_account_change(fw::App& app) {
  auto& state = app_host_state(app);
  auto held = state.window_open.lock_ignoring_poison();
  auto labels = fw::call_on_main<std::vector<std::string>>([&app] {
                  return open_app_window_labels(app);
                }).value_or(std::vector<std::string>{});
  if (labels.empty()) return;
  for (const auto& label : labels) (void)hide_app_window(app, label);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  for (const auto& label : labels) {
    if (auto closed = close_app_window(app, label); !closed) {
      std::fprintf(stderr, "app-host: %s not closed after the account changed: %s\n", label.c_str(),
                   closed.error().text().c_str());
    }
  }
}

}  // namespace corvella::apphost
