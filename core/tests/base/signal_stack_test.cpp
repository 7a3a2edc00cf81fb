/*
 * Checks that ensure_alternate_signal_stack gives the calling thread an enabled alternate signal
 * stack of at least 64 KiB, with none of its pages resident right after setup. A second call keeps
 * the same stack.
 */
#include "base/signal_stack.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <thread>
#include <vector>

namespace corvella::core {
namespace {

// Pages of the range the process holds in memory.
std::size_t resident_pages(void* start, std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages, because mincore writes one byte per page: 65536 bytes at 4096 per
  // page gives 16 entries.
  std::vector<unsigned char> pages((size + page - 1) / page);
  EXPECT_EQ(::mincore(start, size, pages.data()), 0);
  std::size_t resident = 0;
  // Only the lowest bit of each byte reports that the page is resident.
  for (unsigned char flags : pages) resident += flags & 1;
  return resident;
}

TEST(SignalStackTest, AThreadGetsAStackOnceThatCostsNoMemoryUntilUsed) {
  // Runs in a thread of its own, since sigaltstack reports the calling thread's alternate stack.
  std::thread([] {
    ASSERT_TRUE(ensure_alternate_signal_stack());
    stack_t first{};
    ASSERT_EQ(::sigaltstack(nullptr, &first), 0);
    EXPECT_EQ(first.ss_flags & SS_DISABLE, 0);
    EXPECT_GE(first.ss_size, std::size_t{65536});
    EXPECT_EQ(resident_pages(first.ss_sp, first.ss_size), 0u);

    ASSERT_TRUE(ensure_alternate_signal_stack());
    stack_t again{};
    ASSERT_EQ(::sigaltstack(nullptr, &again), 0);
    // The same base address shows the second call kept the installed stack instead of replacing
    // it.
    EXPECT_EQ(again.ss_sp, first.ss_sp);
  }).join();
}

}  // namespace
}  // namespace corvella::core
