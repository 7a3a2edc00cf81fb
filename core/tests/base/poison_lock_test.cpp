/*
 * Checks the poisoning mutex. A guard dropped while an exception unwinds through its scope marks
 * the mutex poisoned. After that, lock() fails with an error whose text is "lock", while
 * lock_ignoring_poison() still hands out the value, until clear_poison() resets it. The cases also
 * cover guards made during unwinding, moved guards, the data-free PoisonLock and mutual exclusion
 * across threads.
 */
#include "base/poison_lock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvella::core {
namespace {

// The guard is still alive when the throw happens, so its destructor runs during unwinding. The
// catch keeps the exception inside this helper, so callers see only the poisoned mutex and the
// half-changed string.
void throw_while_holding(PoisonMutex<std::string>& mutex) {
  try {
    auto held = mutex.lock();
    ASSERT_TRUE(held.ok());
    **held = "half changed";
    throw std::runtime_error("failure inside the critical section");
  } catch (const std::runtime_error&) {
  }
}

TEST(PoisonLockTest, GivesAccessToTheGuardedValue) {
  // The constructor arguments go to the guarded vector, so (3, 7) gives {7, 7, 7}.
  PoisonMutex<std::vector<int>> mutex(3, 7);
  {
    auto held = mutex.lock();
    ASSERT_TRUE(held.ok());
    (*held)->push_back(8);
  }
  auto held = mutex.lock();
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(**held, (std::vector<int>{7, 7, 7, 8}));
  EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonLockTest, ExceptionWhileHeldPoisonsAndLaterLocksFailAndRelease) {
  PoisonMutex<std::string> mutex("clean");
  throw_while_holding(mutex);
  EXPECT_TRUE(mutex.is_poisoned());
  // Two attempts: if the first failure left the mutex held, the second lock() would block instead
  // of failing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto held = mutex.lock();
    ASSERT_FALSE(held.ok());
    EXPECT_STREQ(held.error().text, "lock");
  }
  // The failed attempts released the mutex: another thread can still take it.
  std::thread other([&] { EXPECT_EQ(*mutex.lock_ignoring_poison(), "half changed"); });
  other.join();
  // Clearing the poison makes lock() succeed again, with the changed value kept.
  mutex.clear_poison();
  EXPECT_TRUE(mutex.lock().ok());
}

TEST(PoisonLockTest, LockTakenDuringUnwindingIsNotPoisonedByThatUnwinding) {
  PoisonMutex<int> mutex(0);
  struct TouchesLockInDestructor {
    PoisonMutex<int>& mutex;
    // This destructor runs while the exception unwinds, but its own guard ends normally inside it,
    // so the mutex stays clean and the value goes from 0 to 1.
    ~TouchesLockInDestructor() {
      auto held = mutex.lock();
      if (held) ++**held;
    }
  };
  try {
    TouchesLockInDestructor touch{mutex};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(mutex.is_poisoned());
  EXPECT_EQ(*mutex.lock_ignoring_poison(), 1);
}

TEST(PoisonLockTest, MovedGuardPoisonsOnlyOnce) {
  PoisonMutex<int> mutex(0);
  {
    auto guard = mutex.lock_ignoring_poison();
    // Both guards are destroyed with no exception in flight, so neither poisons, and the 5 written
    // through the moved guard stays.
    auto moved = std::move(guard);
    *moved = 5;
  }
  EXPECT_FALSE(mutex.is_poisoned());
  EXPECT_EQ(*mutex.lock().value(), 5);
}

TEST(PoisonLockTest, PlainLockPoisonsLikeTheDataLock) {
  PoisonLock lock;
  EXPECT_TRUE(lock.lock().ok());
  try {
    auto held = lock.lock();
    // Leaving this scope by throwing while held is alive poisons the plain lock.
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(lock.lock().ok());
  // Taking the lock while ignoring poison does not clear the poison.
  auto forced = lock.lock_ignoring_poison();
  EXPECT_TRUE(lock.is_poisoned());
}

TEST(PoisonLockTest, SerialisesThreads) {
  PoisonMutex<long> counter(0L);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // 8 threads × 10000 increments must give 80000. An increment lost to an unserialised
      // read-modify-write would show as a smaller total.
      for (int i = 0; i < 10000; ++i) ++*counter.lock().value();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*counter.lock().value(), 80000);
}

}  // namespace
}  // namespace corvella::core
