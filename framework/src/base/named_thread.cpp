#include "base/named_thread.h"

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

#include "base/signal_stack.h"

namespace corvella::fw {

core::Status<std::string> spawn_named_thread(std::string name, std::function<void()> body) {
  try {
    std::thread([name, body = std::move(body)]() mutable {
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      // A thread that runs out of stack is then still recorded by the crash handler.
      core::ensure_alternate_signal_stack();
      body();
    }).detach();
  } catch (const std::system_error& error) {
    return core::err("could not start the " + name + " thread: " + error.what());
  }
  return core::ok();
}

}  // namespace corvella::fw
