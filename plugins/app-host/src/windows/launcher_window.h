// The launcher window as other parts of the shell bring it forward.
#pragma once

#include "application/application.h"
#include "windows/window_label.h"  // core: the launcher's label

namespace corvella::apphost {

using core::kLauncherLabel;

// Unminimises, shows and focuses the launcher window when it exists; each step is tried even when
// the one before it failed. Main thread.
void show_launcher(const fw::App& app);

}  // namespace corvella::apphost
