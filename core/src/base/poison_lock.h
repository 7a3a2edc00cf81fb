// Locks that remember a failure inside their critical section.
//
// When an exception leaves a scope that holds the lock, the data behind it may be half
// changed. The lock is then marked poisoned: later lock() calls report LockPoisoned (and
// release the lock at once) instead of handing out data that no invariant protects any more.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "base/result.h"

namespace corvella::core {

struct LockPoisoned {
  static constexpr const char* text = "lock";
};

namespace detail {

struct PoisonState {
  std::mutex mutex;
  std::atomic<bool> poisoned{false};
};

// Holds the mutex; poisons it when destroyed while more exceptions are in flight than when it
// was taken, i.e. when an exception unwinds through the holder's scope.
class PoisonGuardBase {
 public:
  PoisonGuardBase(PoisonGuardBase&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)),
        held_(std::move(other.held_)),
        exceptions_when_taken_(other.exceptions_when_taken_) {}
  PoisonGuardBase& operator=(PoisonGuardBase&&) = delete;
  PoisonGuardBase(const PoisonGuardBase&) = delete;
  PoisonGuardBase& operator=(const PoisonGuardBase&) = delete;

  ~PoisonGuardBase() {
    if (state_ != nullptr && std::uncaught_exceptions() > exceptions_when_taken_) {
      state_->poisoned.store(true);
    }
  }

 protected:
  PoisonGuardBase(PoisonState& state, std::unique_lock<std::mutex> held)
      : state_(&state),
        held_(std::move(held)),
        exceptions_when_taken_(std::uncaught_exceptions()) {}

 private:
  PoisonState* state_;
  std::unique_lock<std::mutex> held_;
  int exceptions_when_taken_;
};

class PoisonMutexBase {
 public:
  bool is_poisoned() const { return state_.poisoned.load(); }
  void clear_poison() { state_.poisoned.store(false); }

 protected:
  // Empty when the lock is poisoned; the mutex is then already released again.
  std::unique_lock<std::mutex> take_unpoisoned() {
    std::unique_lock<std::mutex> held(state_.mutex);
    if (state_.poisoned.load()) held.unlock();
    return held;
  }
  std::unique_lock<std::mutex> take_any() { return std::unique_lock<std::mutex>(state_.mutex); }

  PoisonState state_;
};

}  // namespace detail

template <class T = void>
class PoisonMutex : public detail::PoisonMutexBase {
 public:
  class Guard : public detail::PoisonGuardBase {
   public:
    T& get() const { return *value_; }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class PoisonMutex;
    Guard(detail::PoisonState& state, std::unique_lock<std::mutex> held, T& value)
        : PoisonGuardBase(state, std::move(held)), value_(&value) {}
    T* value_;
  };

  template <class... Args>
  explicit PoisonMutex(Args&&... init) : value_(std::forward<Args>(init)...) {}

  Result<Guard, LockPoisoned> lock() {
    auto held = take_unpoisoned();
    if (!held.owns_lock()) return err(LockPoisoned{});
    return Guard(state_, std::move(held), value_);
  }

  Guard lock_ignoring_poison() { return Guard(state_, take_any(), value_); }

 private:
  T value_;
};

// A lock without data, for sections that must not overlap (e.g. opening a window).
template <>
class PoisonMutex<void> : public detail::PoisonMutexBase {
 public:
  class Guard : public detail::PoisonGuardBase {
   private:
    friend class PoisonMutex;
    using PoisonGuardBase::PoisonGuardBase;
  };

  Result<Guard, LockPoisoned> lock() {
    auto held = take_unpoisoned();
    if (!held.owns_lock()) return err(LockPoisoned{});
    return Guard(state_, std::move(held));
  }

  Guard lock_ignoring_poison() { return Guard(state_, take_any()); }
};

using PoisonLock = PoisonMutex<void>;

}  // namespace corvella::core
