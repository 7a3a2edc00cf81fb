// The launcher-update worker: checks the bundle feed 30 s after start and every six hours.
#pragma once

#include <string>

#include "updates/launcher_update_check.h"

namespace corvella::apphost {

// The worker thread's body; never returns.
[[noreturn]] void launcher_updates_thread(core::LauncherUpdateSettings settings);

// One check against the feed; success also when no store config is published.
core::Status<std::string> run_launcher_check(const core::LauncherUpdateSettings& settings);

}  // namespace corvella::apphost
