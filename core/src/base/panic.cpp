#include "base/panic.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>

namespace corvella::core {
namespace {

// Return addresses kept from an uncaught exception's throw site outwards.
constexpr std::size_t kBacktraceFrames = 8;

std::mutex hook_mutex;

void print_panic(const PanicInfo& info) {
  std::fprintf(stderr, "panicked: %s\n", info.message.c_str());
}

PanicHook& installed_hook() {
  static PanicHook hook = print_panic;
  return hook;
}

[[noreturn]] void run_hook_and_abort(const PanicInfo& info) {
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = installed_hook();
  }
  if (hook) hook(info);
  std::abort();
}

// The C++ run time's own frames (terminate, the throw machinery, the unwinder) say nothing about
// which exception it was; the first frame outside them is the throw site.
bool is_run_time_object(std::string_view path) {
  return path.find("libstdc++") != std::string_view::npos ||
         path.find("libgcc_s") != std::string_view::npos;
}

std::vector<CodeAddress> throw_site_backtrace() {
  std::array<void*, 64> addresses{};
  const int count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
  std::vector<CodeAddress> frames;
  bool past_run_time = false;
  // The first two frames are this function and the terminate handler.
  for (int i = 2; i < count && frames.size() < kBacktraceFrames; ++i) {
    Dl_info found{};
    if (::dladdr(addresses[i], &found) == 0 || found.dli_fname == nullptr) continue;
    if (!past_run_time && is_run_time_object(found.dli_fname)) continue;
    past_run_time = true;
    CodeAddress frame;
    frame.object_path = found.dli_fname;
    // A return address points just after its call; one byte back lies inside the call.
    frame.offset = reinterpret_cast<std::uintptr_t>(addresses[i]) -
                   reinterpret_cast<std::uintptr_t>(found.dli_fbase) - 1;
    if (found.dli_sname != nullptr) frame.symbol = found.dli_sname;
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::string uncaught_message() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return std::string("uncaught exception: ") + error.what();
  } catch (...) {
    return "uncaught exception";
  }
}

[[noreturn]] void on_terminate() {
  PanicInfo info;
  info.message = uncaught_message();
  info.backtrace = throw_site_backtrace();
  run_hook_and_abort(info);
}

}  // namespace

PanicHook take_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex);
  PanicHook previous = std::move(installed_hook());
  installed_hook() = std::move(hook);
  return previous;
}

void panic(const std::string& message, std::source_location where) {
  run_hook_and_abort(PanicInfo{
      message, PanicLocation{where.file_name(), static_cast<std::uint32_t>(where.line())}, {}});
}

void route_terminate_to_panic() { std::set_terminate(on_terminate); }

}  // namespace corvella::core
