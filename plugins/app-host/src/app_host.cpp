#include "app_host.h"

#include "bridge/bridge_endpoint.h"
#include "dispatcher.h"
#include "host/app_host_state.h"
#include "host/state_loading.h"
#include "host/temp_file_sweep.h"
#include "links/link_inboxes.h"
#include "records/crash_capture.h"
#include "records/usage_clock.h"
#include "run_events.h"
#include "updates/launcher_bundle.h"
#include "updates/launcher_navigation_guard.h"

namespace corvella::apphost {
namespace {

// A second registration of a type keeps the first; the set-up itself never fails.
template <class T>
void register_state(fw::App& app, std::shared_ptr<T> state) {
  app.manage(std::move(state));
}

std::shared_ptr<AppHostState> build_state(const HostConfig& config, const fw::App& app) {
  auto state = std::make_shared<AppHostState>();
  state->config = config;
  bool few_windows = config.platform == core::ShellPlatform::kIos ||
                     config.platform == core::ShellPlatform::kAndroid;
  if (few_windows) state->recent_apps.lock_ignoring_poison()->capacity = 2;
  load_state_files(*state, app.paths().app_data_dir());
  return state;
}

fw::Status setup_app_host(const HostConfig& config, fw::App& app) {
  // Crash capture comes first, so that a failure in the later steps is recorded.
  if (auto data_dir = app.paths().app_data_dir())
    install_crash_capture(*data_dir, config.shell_version);
  // Before this run's writers start, the temporary files of writers that were killed go.
  const auto temp_folders = temp_file_folders(app.paths(), app.context().identifier);
  sweep_temp_files(temp_folders);
  sweep_noted_temp_files(app, temp_folders);
  // The boot choice is made before any window exists, and only in builds that trust a key.
  CORVELLA_TRY_STATUS(setup_launcher_updates(app, config.shell_version));
  register_state(app, build_state(config, app));
  register_state(app, std::make_shared<UsageClock>());
  start_usage_flush_thread(app);
  register_state(app, std::make_shared<AuthInbox>());
  register_state(app, std::make_shared<MissedLinkInbox>());
  return core::ok();
}

}  // namespace

fw::Component app_host_component(HostConfig config) {
  fw::Component component;
  component.name = "app-host";
  component.command_handler = [](fw::App& app, fw::Invocation call) {
    return dispatch_command(app, std::move(call));
  };
  component.navigation_hook = [](const std::string& label, const std::string& url) {
    return guard_launcher_navigation(label, url);
  };
  component.scheme =
      fw::SchemeHandler{kBridgeScheme, true, true, kBridgeBodyReadCap, bridge_scheme_handler};
  component.setup = [config](fw::App& app) { return setup_app_host(config, app); };
  component.on_event = [](fw::App& app, const fw::RunEvent& event) {
    // Foreground time is accounted before the window rules act on the same event.
    on_usage_event(app, event);
    on_run_event(app, event);
  };
  return component;
}

}  // namespace corvella::apphost
