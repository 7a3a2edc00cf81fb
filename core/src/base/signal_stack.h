// An alternate stack for signal handlers, so that a handler still runs when a thread has used up
// its own stack (a runaway recursion ends in SIGSEGV with no stack left to handle it on).
#pragma once

namespace corvella::core {

// Gives the calling thread an alternate signal stack unless it has one; the stack stays until the
// thread ends. Answers whether the thread has one afterwards.
bool ensure_alternate_signal_stack();

}  // namespace corvella::core
