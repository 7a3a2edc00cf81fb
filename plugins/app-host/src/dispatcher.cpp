#include "dispatcher.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "host_error.h"

namespace corvella::apphost {
namespace {

constexpr std::array<std::string_view, 54> kCommands = {
    "ad_privacy",         "app_account",
    "app_icon",           "autostart_state",
    "catalog_cached",     "catalog_keep",
    "clear_device",       "close_app",
    "crash_clear",        "crash_done",
    "crash_records",      "finish_app_sign_in",
    "hide_app",           "keep_icon",
    "launcher_ready",     "list_apps",
    "list_grants",        "notify_permission",
    "open_app",           "open_dev_app",
    "open_external",      "open_permission_settings",
    "open_sign_in",       "open_tool",
    "pin_shortcut",       "push_registered",
    "push_signed_in",     "push_token",
    "reminders_replace",  "reminders_status",
    "request_access",     "set_ads",
    "set_app_title",      "set_appearance",
    "set_autostart",      "set_grant",
    "set_handoff",        "set_theme_colors",
    "set_user_apps",      "shell_fetch",
    "shell_info",         "show_app",
    "show_rewarded_ad",   "system_access",
    "system_account",     "take_app_sign_in",
    "take_auth_callback", "take_missed_link",
    "tool_session_state", "tool_sign_in",
    "tool_sign_out",      "usage_clear",
    "usage_done",         "usage_records",
};

}  // namespace

bool dispatch_command(fw::App& app, fw::Invocation call) {
  if (std::find(kCommands.begin(), kCommands.end(), call.command) == kCommands.end()) return false;
  app.runtime().spawn([call = std::move(call)] {
    if (call.window_label != "_launcher") {
      call.responder->reject(HostError{HostError::Kind::LauncherOnly, ""}.text());
      return;
    }
    call.responder->reject(HostError::not_implemented(call.command).text());
  });
  return true;
}

}  // namespace corvella::apphost
