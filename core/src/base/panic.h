// Fatal errors: the installed hook records them, then the process aborts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace corvella::core {

// Where a panic was raised in the shell's source.
struct PanicLocation {
  std::string file;
  std::uint32_t line = 0;
};

// One return address of a failure that has no source location (an uncaught exception): the
// loaded object it lies in, its offset from that object's start and, when the object exports
// one, the symbol's name.
struct CodeAddress {
  std::string object_path;
  std::uint64_t offset = 0;
  std::optional<std::string> symbol;
};

struct PanicInfo {
  std::string message;
  std::optional<PanicLocation> location;
  std::vector<CodeAddress> backtrace;  // innermost first; empty when the location is known
};

using PanicHook = std::function<void(const PanicInfo& info)>;

// Installs `hook` and answers the hook it replaces, so the new one can call it after its own work.
PanicHook take_panic_hook(PanicHook hook);

[[noreturn]] void panic(const std::string& message,
                        std::source_location where = std::source_location::current());

// Makes an exception that nothing catches (std::terminate) a panic: the hook runs with the
// exception's message and a short backtrace of where it was thrown, then the process aborts.
void route_terminate_to_panic();

}  // namespace corvella::core
