// The shell's own update cycle: 20 s after start and six hours after each cycle it checks the
// feed, downloads a newer signed package, asks the person and, on "Restart now", installs it
// and restarts.
#pragma once

#include "application/application.h"

namespace corvella::app {

// Starts the cycle and returns at once; nothing waits for it.
void spawn_app_update_task(fw::App app);

// The dialog's message for a release.
std::string update_dialog_message(const std::string& version);

}  // namespace corvella::app
