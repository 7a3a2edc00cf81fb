#pragma once

namespace corvella::app {

// Starts the shell in its fixed order and never returns: the process ends with a fatal exit
// or with the event loop's exit status.
[[noreturn]] void run();

}  // namespace corvella::app
