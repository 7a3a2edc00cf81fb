// An answer that is given exactly once: the first one wins, later ones are ignored, and an answer
// that nobody gave by the time the last holder lets go is given as the fallback.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace corvella::fw {

template <class T>
class AnswerOnce {
 public:
  using Deliver = std::function<void(T answer)>;

  // `deliver` runs once, on the thread that answers (or that drops the last copy unanswered).
  AnswerOnce(Deliver deliver, T fallback)
      : state_(std::make_shared<State>(std::move(deliver), std::move(fallback))) {}

  // Any thread. False when an answer was given before; this one is then dropped.
  bool give(T answer) const { return state_->give(std::move(answer)); }
  bool given() const { return state_->given(); }

 private:
  class State {
   public:
    State(Deliver deliver, T fallback)
        : deliver_(std::move(deliver)), fallback_(std::move(fallback)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { give(std::move(fallback_)); }

    bool give(T answer) {
      Deliver deliver;
      {
        std::lock_guard lock(mutex_);
        if (!deliver_) return false;
        deliver = std::exchange(deliver_, nullptr);
      }
      deliver(std::move(answer));
      return true;
    }
    bool given() const {
      std::lock_guard lock(mutex_);
      return !deliver_;
    }

   private:
    mutable std::mutex mutex_;
    Deliver deliver_;
    T fallback_;
  };

  std::shared_ptr<State> state_;
};

}  // namespace corvella::fw
