// The main-frame fence of app and tool windows: the engine's content rules that stop a main-frame
// load away from the window's own origins before its request goes out (core/windows/
// main_frame_fence.h has the rules). The engine compiles a rule list into a store of its own on
// disk; each list is compiled once per run and shared by the web views that need it.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "application/application.h"

namespace corvella::fw {

// Puts the fence for `origins` on the content manager, and then calls `ready` on the main thread
// with whether it stands (at once when the list is compiled already). A list that cannot be
// compiled prints one line and answers false. Main thread only.
void fence_main_frame(App& app, WebKitUserContentManager* content,
                      const std::vector<std::string>& origins, std::function<void(bool)> ready);

// Removes, off the main thread, the private rules folders of this application's shells that
// have ended: a shell that is killed cannot remove its own. At start.
void sweep_ended_fence_rules(App& app);

// Removes this shell's private rules folder, if it made one. At the end of a normal run, on the
// main thread.
void remove_private_fence_rules();

// Whether a failed main-frame load was stopped by the fence.
bool stopped_by_fence(const GError* error);

}  // namespace corvella::fw
