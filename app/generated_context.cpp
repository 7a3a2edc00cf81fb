/*
 * Assembles the fixed configuration the framework starts from, after checking that the package
 * version is a semantic version. The anonymous helpers each build one part: the launcher's content
 * security policy and its single window entry. generated_context joins them with the package
 * details, the embedded launcher assets, one permission per launcher command, the deep-link
 * scheme, the updater endpoint and key, and the drawn icon. The command list is the one piece
 * shared beyond this file, because tests compare it with the command table.
 */
#include "generated_context.h"

#include "build_config.h"
#include "default_icon.h"
#include "launcher_assets.h"
#include "shell/semantic_version.h"
#include "update_values.h"
#include "windows/window_label.h"

namespace corvella::app {
namespace {

std::vector<fw::CspDirective> launcher_policy() {
  const std::string apps_wildcard = std::string("https://*.") + build::kAppsDomain;
  return {
      {"base-uri", {"'none'"}},
      {"connect-src",
       {"'self'", "corvella-ipc:", "http://ipc.localhost",
        std::string("https://") + build::kApiHost,
        std::string("https://") + build::kAnalyticsHost}},
      {"default-src", {"'none'"}},
      {"font-src", {"'self'"}},
      {"form-action", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"frame-src", {"'none'"}},
      {"img-src", {"'self'", "data:", apps_wildcard}},
      {"manifest-src", {"'self'"}},
      {"object-src", {"'none'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'"}},
      {"style-src-attr", {"'unsafe-inline'"}},
      {"worker-src", {"'self'"}},
  };
}

// With create off, this entry only describes the window; the set-up hook finds it by its label and
// builds the window with options of its own.
fw::WindowConfig launcher_window() {
  fw::WindowConfig window;
  window.label = core::kLauncherLabel;
  window.url = "index.html";
  window.title = "Corvella";
  window.width = 960;
  window.height = 700;
  window.min_width = 360;
  window.min_height = 480;
  window.create = false;
  window.center = true;
  return window;
}

}  // namespace

// The list is built on the first call and then returned by reference for the rest of the program.
// Each name becomes one window permission, and a test checks that the same 54 names appear in the
// command table and in the launcher's own list.
const std::vector<std::string>& launcher_command_names() {
  static const std::vector<std::string> names = {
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
  return names;
}

// The version is checked before anything else is built, so a bad one returns only the error, with
// the rejected text quoted in it.
core::Result<fw::AppContext, std::string> generated_context(std::string version) {
  if (!core::is_semantic_version(version))
    return core::err("the package version " + version + " is not a semantic version");
  fw::AppContext context;
  context.package = {"Corvella", std::move(version), "corvella-shell",
                     "Your Corvella apps on the desktop"};
  context.identifier = build::kIdentifier;
  context.windows = {launcher_window()};
  context.csp = launcher_policy();
  context.assets = &launcher_assets();
  // Each command gets a permission scoped to the launcher window alone; for example "open_app"
  // becomes "plugin:app-host|open_app".
  for (const auto& name : launcher_command_names())
    context.permissions.push_back({"plugin:app-host|" + name, core::kLauncherLabel, true});
  context.deep_link_schemes = {"corvella"};
  context.updater.endpoints = {std::string("https://") + build::kDownloadHost +
                               "/updates/latest.json"};
  context.updater.public_key = update_values().updater_public_key;
  // The size has to match the buffer: 32 x 32 pixels at 4 bytes each is 4096 bytes.
  context.default_icon_rgba = default_icon_rgba();
  context.default_icon_size = kDefaultIconSize;
  return context;
}

}  // namespace corvella::app
