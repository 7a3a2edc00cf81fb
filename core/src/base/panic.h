// Fatal errors: the installed hook records them, then the process aborts.
#pragma once

#include <functional>
#include <string>

namespace corvella::core {

using PanicHook = std::function<void(const std::string& message)>;

// Installs `hook` and answers the hook it replaces, so the new one can call it after its own work.
PanicHook take_panic_hook(PanicHook hook);

[[noreturn]] void panic(const std::string& message);

}  // namespace corvella::core
