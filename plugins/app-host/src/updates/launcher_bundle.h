// Launcher-bundle updates inside the shell: the build-time settings, the boot choice at set-up,
// the booted bundle served to the launcher window, launcher_ready and the update worker.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "application/application.h"
#include "host/command_call.h"
#include "shell/shell_version.h"
#include "updates/launcher_update_check.h"

namespace corvella::apphost {

// Set at most once, before the app-host set-up; a later value is dropped (false answered).
bool publish_launcher_update_settings(core::LauncherUpdateSettings settings);
const core::LauncherUpdateSettings* launcher_update_settings();

struct BootedBundle {
  // Nothing for the embedded bundle; else the downloaded bundle's sequence number.
  std::optional<std::uint64_t> sequence;
  // Every file of the booted manifest by its path, as the launcher window is served them.
  std::shared_ptr<const fw::WindowAssets> bundle_files;
};

// Set at most once per process; a later value is dropped and false answered.
bool set_booted_bundle(BootedBundle bundle);
// The booted bundle; the embedded one (published now) when nothing was published.
const BootedBundle& booted_bundle();

// The store lock and running version, published by the set-up; null before or without it.
core::LauncherUpdateConfig* launcher_update_config();

// Part of the app-host set-up (main thread, before any window): chooses the bundle this run
// boots, serves it to the launcher window and starts the update worker. Does nothing while no
// settings are published; a worker that cannot start fails the set-up.
fw::Status setup_launcher_updates(fw::App& app, const core::ShellVersion& version);

// The launcher's confirmation of a good start; answers whether bundle updates are configured.
CommandAnswer launcher_ready(CommandCall& call);

}  // namespace corvella::apphost
