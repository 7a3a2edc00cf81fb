/*
 * Wires the running application into the desktop in a fixed order: deep links are taken first,
 * then the URL scheme is registered when running as an AppImage, then the launcher window,
 * reminders, the tray, the start-at-login refresh and the update task follow. Reminders are
 * started before the tray, so the tray can mark the reminder state as having a tray. The tray,
 * tray-menu and second-launch callbacks all end in showing the launcher or exiting. Lambdas
 * capture app by value and forward to the same handlers the header exposes.
 */
#include "setup_hook.h"

#include <algorithm>
#include <cstdio>

#include "components.h"
#include "desktop/appimage.h"
#include "desktop/autostart.h"
#include "desktop/notifications.h"
#include "desktop/url_scheme_registration.h"
#include "links/link_router.h"
#include "reminders/notification_taps.h"
#include "reminders/reminder_clock.h"
#include "reminders/reminder_icons.h"
#include "reminders/reminders_state.h"
#include "update_task.h"
#include "windows/download_saving.h"
#include "windows/launcher_window.h"
#include "windows/webview_settings.h"

namespace corvella::app {
namespace {

// on_tray_menu_event matches these ids against the item the tray reports; the menu entry with
// empty id and label between them is never matched.
constexpr const char* kTrayOpenId = "cv-tray-open";
constexpr const char* kTrayQuitId = "cv-tray-quit";

// Returns a pointer into the app's own context, or null when no window entry carries the launcher
// label.
const fw::WindowConfig* launcher_config(const fw::App& app) {
  for (const auto& config : app.context().windows)
    if (config.label == apphost::kLauncherLabel) return &config;
  return nullptr;
}

fw::Status build_launcher_window(fw::App& app) {
  const fw::WindowConfig* config = launcher_config(app);
  // No launcher entry means there is nothing to build, and this is not an error.
  if (!config) return core::ok();
  auto options = fw::WindowOptions::from_config(*config);
  // Without the shell's user agent the launcher keeps the web view's own; nothing is printed.
  (void)apphost::dress_shell_window(app, options);
  // A launch from login with "--background" builds the window hidden; the tray or a second launch
  // shows it later.
  if (starts_in_background(app.args())) options.visible = false;
  options.download_handler = [app](const fw::DownloadEvent& event) {
    return apphost::on_launcher_download(app, event);
  };
  // What shells that ended mid-download left behind goes; the locks keep this one's own safe.
  apphost::sweep_download_staging(app);
  CORVELLA_TRY_STATUS(app.build_window(std::move(options)));
  return core::ok();
}

void put_up_tray(fw::App& app) {
  fw::TrayOptions options;
  options.id = "corvella";
  options.tooltip = "Corvella";
  options.menu = {{kTrayOpenId, "Open Corvella"}, {"", ""}, {kTrayQuitId, "Quit"}};
  options.icon = app.default_icon();
  options.on_menu = [app](const std::string& id) mutable { on_tray_menu_event(app, id); };
  options.on_icon_event = [app](const fw::TrayIconEvent& event) mutable {
    on_tray_icon_event(app, event);
  };
  g_set_application_name("Corvella");
  // A tray that cannot be built is reported and skipped; the shell runs on without it, and the
  // reminder state is not flagged.
  auto tray = fw::build_tray(std::move(options));
  if (!tray) {
    std::fprintf(stderr, "the tray icon could not be made: %s\n", tray.error().message.c_str());
    return;
  }
  // keep_alive holds the tray for the application's lifetime; without it the tray would go when
  // this function returns.
  app.keep_alive(std::shared_ptr<fw::Tray>(std::move(tray).value()));
  if (auto reminders = app.state<apphost::Reminders>()) {
    // The flag is set only when reminder state is managed and its lock is obtained; otherwise it
    // stays as it was.
    if (auto held = reminders->state.lock()) held.value()->tray_exists = true;
  }
}

void refresh_start_at_login(const fw::App& app) {
  // Only a start-at-login entry that is already on is enabled again. No executable path, no
  // autostart, an unreadable state or an entry that is off all leave it untouched.
  if (!fw::current_executable()) return;
  const fw::Autostart* autostart = fw::autostart_of(app);
  if (!autostart) return;
  auto enabled = autostart->is_enabled();
  if (!enabled || !enabled.value()) return;
  if (auto status = autostart->enable(); !status)
    std::fprintf(stderr, "could not refresh start at login: %s\n", status.error().message.c_str());
}

// Links this launch was started with, and the ones later launches hand over.
void take_deep_links(fw::App& app) {
  // Links from this launch are handled before the listener is attached, so the first links are
  // handled before any that later launches hand over.
  for (auto& link : fw::launch_links(app)) apphost::handle_link_in_thread(app, std::move(link));
  app.listen(fw::kNewUrlEvent,
             [app](const std::string& payload) { apphost::on_new_links(app, payload); });
}

// The store is read before the clock starts, so the first cycle finds what was missed while the
// shell was not running.
void start_reminders(fw::App& app) {
  app.manage(apphost::load_reminders(app.paths().app_data_dir()));
  fw::add_notification_action_listener(app, [app](const fw::NotificationAction& action) {
    apphost::on_notification_action(app, action);
  });
  apphost::refresh_reminder_icons(app);
  apphost::start_reminder_clock(app);
}

}  // namespace

// Each argument is compared as a whole, so "--background=1" or "--Background" does not count.
bool starts_in_background(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--background") != args.end();
}

fw::Status setup(fw::App& app) {
  take_deep_links(app);
  if (fw::running_appimage()) apphost::register_url_scheme_for_appimage(app);
  // This is the only step whose failure stops set-up; the reminders, tray, start-at-login and
  // update steps after it run only when the window was built.
  CORVELLA_TRY_STATUS(build_launcher_window(app));
  start_reminders(app);
  put_up_tray(app);
  refresh_start_at_login(app);
  spawn_app_update_task(app);
  return core::ok();
}

// The working directory is ignored; the new launch's arguments go through deep-link handling, and
// then the launcher is brought up.
void on_second_launch(fw::App& app, std::vector<std::string> args, std::string /*working_dir*/) {
  fw::take_second_launch_links(app, args);
  apphost::show_launcher(app);
}

void on_tray_menu_event(fw::App& app, const std::string& item_id) {
  if (item_id == kTrayOpenId) apphost::show_launcher(app);
  if (item_id == kTrayQuitId) app.exit(0);
}

void on_tray_icon_event(fw::App& app, const fw::TrayIconEvent& event) {
  // Only a left-button release that completes a click shows the launcher; presses, other buttons
  // and other kinds of icon event are ignored.
  if (event.kind == fw::TrayIconEvent::Kind::Click && event.button == fw::TrayMouseButton::Left &&
      event.state == fw::TrayButtonState::Up)
    apphost::show_launcher(app);
}

}  // namespace corvella::app
