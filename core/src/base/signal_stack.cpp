#include "base/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace corvella::core {
namespace {

// Room for the crash handler's few calls, and at least what the system asks for.
std::size_t stack_size() {
  const long wanted = ::sysconf(_SC_SIGSTKSZ);
  return std::max<std::size_t>(65536, wanted > 0 ? static_cast<std::size_t>(wanted) : 0);
}

// The stack of one thread: a mapping of its own, which costs no memory until a handler runs on
// it (a zeroed buffer from the allocator would keep every page of it resident in every thread).
// It is switched off and unmapped when the thread ends.
class AlternateStack {
 public:
  bool install() {
    if (memory_ != nullptr) return true;
    const std::size_t size = stack_size();
    // A stack someone else set up (a sanitizer's runtime sets a small one on every thread) is
    // kept only when it leaves the crash handler its room.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= size)
      return true;
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return false;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(memory, size);
      return false;
    }
    memory_ = memory;
    size_ = size;
    return true;
  }
  AlternateStack() = default;
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;
  ~AlternateStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory_, size_);
  }

 private:
  void* memory_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

bool ensure_alternate_signal_stack() {
  thread_local AlternateStack stack;
  return stack.install();
}

}  // namespace corvella::core
