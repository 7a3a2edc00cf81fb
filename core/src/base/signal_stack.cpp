#include "base/signal_stack.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace corvella::core {
namespace {

// Room for the crash handler's few calls, and at least what the system asks for.
std::size_t stack_size() {
  const long wanted = ::sysconf(_SC_SIGSTKSZ);
  return std::max<std::size_t>(65536, wanted > 0 ? static_cast<std::size_t>(wanted) : 0);
}

// The stack of one thread. It is switched off before its memory goes at the thread's end.
class AlternateStack {
 public:
  bool install() {
    if (memory_) return true;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return true;
    const std::size_t size = stack_size();
    auto memory = std::make_unique<char[]>(size);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) return false;
    memory_ = std::move(memory);
    return true;
  }
  AlternateStack() = default;
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;
  ~AlternateStack() {
    if (!memory_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
  }

 private:
  std::unique_ptr<char[]> memory_;
};

}  // namespace

bool ensure_alternate_signal_stack() {
  thread_local AlternateStack stack;
  return stack.install();
}

}  // namespace corvella::core
