// The window model: the launcher hides instead of closing while something else keeps the shell
// alive, and the shell ends when the last other window goes while the launcher is hidden.
#pragma once

#include "application/application.h"

namespace corvella::apphost {

// The component's run-event hook; main thread.
void on_run_event(fw::App& app, const fw::RunEvent& event);

}  // namespace corvella::apphost
