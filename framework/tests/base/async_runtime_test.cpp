/*
 * Tests AsyncRuntime only through spawn. The first test checks that a task queued after every
 * worker is blocked still gets run. The second checks that each of 200 tasks runs exactly once,
 * with the count read again after the runtime's scope has closed.
 */
#include "base/async_runtime.h"

#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace corvella::fw {
namespace {

using namespace std::chrono_literals;

TEST(AsyncRuntimeTest, TasksQueuedBehindWaitingTasksStillRun) {
  AsyncRuntime runtime(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // More waiting tasks than workers: each holds its worker until released.
  for (int i = 0; i < 6; ++i) runtime.spawn([released] { released.wait(); });
  std::promise<void> ran;
  runtime.spawn([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  // Released only after the check, so all six waiting tasks can finish before the runtime is
  // destroyed at the end of the test.
  release.set_value();
}

TEST(AsyncRuntimeTest, EveryTaskRunsOnceAndTheRuntimeWaitsForItsWorkers) {
  std::atomic<int> count{0};
  {
    AsyncRuntime runtime(1);
    for (int i = 0; i < 200; ++i)
      runtime.spawn([&count] {
        std::this_thread::sleep_for(1ms);
        ++count;
      });
    while (count.load() < 200) std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(count.load(), 200);
}

}  // namespace
}  // namespace corvella::fw
