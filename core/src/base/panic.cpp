#include "base/panic.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace corvella::core {
namespace {

std::mutex hook_mutex;

void print_panic(const std::string& message) {
  std::fprintf(stderr, "panicked: %s\n", message.c_str());
}

PanicHook& installed_hook() {
  static PanicHook hook = print_panic;
  return hook;
}

}  // namespace

PanicHook take_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex);
  PanicHook previous = std::move(installed_hook());
  installed_hook() = std::move(hook);
  return previous;
}

void panic(const std::string& message) {
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = installed_hook();
  }
  if (hook) hook(message);
  std::abort();
}

}  // namespace corvella::core
