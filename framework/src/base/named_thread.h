// Every thread of the shell other than the main thread and the runtime's workers starts here, so
// each has a name in debuggers and crash reports and all of them fail the same way.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"

namespace corvella::fw {

// Starts `body` on a detached thread named `name` (at most 15 bytes are kept). Never throws: a
// thread that cannot start is answered with "could not start the <name> thread: " and the
// system's words, and the caller decides what that costs.
[[nodiscard]] core::Status<std::string> spawn_named_thread(std::string name,
                                                           std::function<void()> body);

}  // namespace corvella::fw
