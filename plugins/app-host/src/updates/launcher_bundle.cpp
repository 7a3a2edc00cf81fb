/*
 * Holds three set-once values for the whole process (the update settings, the booted bundle and
 * the store config) behind std::call_once. setup_launcher_updates reads the settings, fixes the
 * booted bundle, serves it to the launcher window, publishes the config and starts the worker.
 * launcher_ready later confirms that bundle under the store lock. A reader that runs a flag first
 * fixes its value as absent or embedded from then on.
 */
#include "updates/launcher_bundle.h"

#include <cstdio>
#include <mutex>

#include "base/named_thread.h"
#include "host/host_error.h"
#include "updates/launcher_feed.h"
#include "windows/launcher_window.h"

namespace corvella::apphost {
namespace {

constexpr const char* kStoreFolder = "launcher-updates";

// Set-once values: written once under their flag, read-only afterwards.
std::once_flag settings_once;
std::optional<core::LauncherUpdateSettings> settings_value;
std::once_flag booted_once;
std::optional<BootedBundle> booted_value;
std::once_flag config_once;
core::LauncherUpdateConfig* config_value = nullptr;

bool publish_config(const std::filesystem::path& store, const core::ShellVersion& version) {
  bool published = false;
  std::call_once(config_once, [&] {
    config_value = new core::LauncherUpdateConfig;  // lives as long as the process
    config_value->store.lock_ignoring_poison().get() = core::BundleStore{store};
    config_value->shell_version = version;
    published = true;
  });
  // True only for the call that ran the once body; a later call keeps the first store and version.
  return published;
}

BootedBundle booted_from(std::optional<core::LoadedBundle> loaded) {
  // No loaded bundle gives an empty BootedBundle with no sequence, which means the embedded
  // bundle.
  if (!loaded) return {};
  return {loaded->sequence, std::make_shared<const fw::WindowAssets>(std::move(loaded->files))};
}

}  // namespace

bool publish_launcher_update_settings(core::LauncherUpdateSettings settings) {
  bool published = false;
  std::call_once(settings_once, [&] {
    settings_value = std::move(settings);
    published = true;
  });
  return published;
}

const core::LauncherUpdateSettings* launcher_update_settings() {
  // A reader before any publication publishes "absent" so that the answer never changes.
  std::call_once(settings_once, [] {});
  return settings_value ? &*settings_value : nullptr;
}

bool set_booted_bundle(BootedBundle bundle) {
  bool set = false;
  std::call_once(booted_once, [&] {
    booted_value = std::move(bundle);
    set = true;
  });
  return set;
}

const BootedBundle& booted_bundle() {
  // Running the flag here with the embedded bundle makes any later set_booted_bundle answer false.
  std::call_once(booted_once, [] { booted_value = BootedBundle{}; });
  return *booted_value;
}

core::LauncherUpdateConfig* launcher_update_config() {
  std::call_once(config_once, [] {});
  return config_value;
}

fw::Status setup_launcher_updates(fw::App& app, const core::ShellVersion& version) {
  const core::LauncherUpdateSettings* settings = launcher_update_settings();
  if (!settings) return core::ok();
  auto data_dir = app.paths().app_local_data_dir();
  if (!data_dir) {
    // Without a data folder the embedded bundle is fixed as booted, and no config or worker
    // follows.
    set_booted_bundle({});
    return core::ok();
  }
  core::BundleStore store{*data_dir / kStoreFolder};
  auto context = core::make_verify_context(*settings, version);
  // Assets are served only when this call fixed the bundle and it has a sequence; if a reader
  // fixed it first, nothing is served.
  if (set_booted_bundle(booted_from(core::choose_boot_bundle(context, store)))) {
    const BootedBundle& booted = booted_bundle();
    if (booted.sequence) app.serve_window_assets(kLauncherLabel, booted.bundle_files);
  }
  // When the config flag has already run, by an earlier set-up or by launcher_update_config, no
  // worker is started.
  if (!publish_config(store.folder, version)) return core::ok();
  auto updates = [settings = *settings] { launcher_updates_thread(settings); };
  CORVELLA_TRY_STATUS_OR(fw::spawn_named_thread("launcher update", std::move(updates)), fw::fail);
  return core::ok();
}

CommandAnswer launcher_ready(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  const core::LauncherUpdateSettings* settings = launcher_update_settings();
  if (!settings) return AnswerValue(false);
  core::LauncherUpdateConfig* config = launcher_update_config();
  // Settings with no config (no data folder, or set-up not run yet) still answer true, with
  // nothing confirmed.
  if (!config) return AnswerValue(true);
  const BootedBundle& booted = booted_bundle();
  auto held = config->store.lock();
  // Confirmation needs a downloaded bundle and the store lock; a failed lock skips it but still
  // answers true.
  if (booted.sequence && held) {
    auto context = core::make_verify_context(*settings, config->shell_version);
    core::confirm_booted_bundle(context, held.value().get(), *booted.sequence);
  }
  return AnswerValue(true);
}

}  // namespace corvella::apphost
