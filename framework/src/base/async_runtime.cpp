#include "base/async_runtime.h"

#include <algorithm>
#include <cstdio>

namespace corvella::fw {

AsyncRuntime::AsyncRuntime(unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void AsyncRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void AsyncRuntime::spawn_blocking(std::function<void()> task) {
  std::thread(std::move(task)).detach();
}

void AsyncRuntime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  spawn_blocking([this, delay, task = std::move(task)]() mutable {
    std::this_thread::sleep_for(delay);
    spawn(std::move(task));
  });
}

void AsyncRuntime::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

AsyncRuntime& AsyncRuntime::shared() {
  // Never destroyed: detached tasks may still run while the process exits.
  static auto* runtime =
      new AsyncRuntime(std::max(4u, std::min(16u, std::thread::hardware_concurrency())));
  return *runtime;
}

}  // namespace corvella::fw
