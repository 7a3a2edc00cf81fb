// The shell's own update cycle: 20 s after start and six hours after each cycle it checks the
// feed, downloads a newer signed package, asks the person and, on "Restart now", installs it
// and restarts.
#pragma once

#include <functional>
#include <string>

#include "application/application.h"

namespace corvella::app {

// Starts the cycle and returns at once; nothing waits for it. A build without an update feed and
// key starts nothing.
void spawn_app_update_task(fw::App app);

// The dialog's message for a release.
std::string update_dialog_message(const std::string& version);

// Asks the person, in a dialog of its own, whether to install `version` and restart now; returns
// at once. `answered` runs once on the main thread: true for "Restart now", false for "Later"
// and for a dialog closed without a choice. Callable from any thread.
void ask_to_restart(const std::string& version, std::function<void(bool restart_now)> answered);

}  // namespace corvella::app
