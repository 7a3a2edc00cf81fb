#include "windows/app_account.h"

#include <cstdio>
#include <fstream>
#include <thread>

#include "apps/account_id.h"
#include "base/main_thread.h"
#include "windows/app_windows.h"

namespace corvella::apphost {
namespace {

// Written whole in place: the file is one short id that the next start reads back.
std::optional<HostError> write_account_file(const std::filesystem::path& path,
                                            const AppAccountState& account) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return HostError::io(error.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << (account.kind == AppAccountState::Kind::kNone ? std::string("-") : account.id);
  out.close();
  if (!out) return HostError::io("could not write " + path.string());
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
  {
    auto held = lock_or_error(state.app_account);
    if (!held) return refuse(held.error());
    if (held.value().get() == next) return AnswerValue();
    held.value().get() = next;
  }
  std::optional<HostError> write_failure;
  if (state.app_account_path) write_failure = write_account_file(*state.app_account_path, next);
  // The new account is in force whether or not the file took it, so windows built under the old
  // one must go either way.
  close_app_windows_after_account_change(call.app);
  if (write_failure) return refuse(*write_failure);
  return AnswerValue();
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
