#include "base/async_runtime.h"

#include <algorithm>

#include "base/named_thread.h"
#include "base/panic.h"
#include "base/signal_stack.h"

namespace corvella::fw {

namespace {

// A worker started because every worker was busy leaves after this long without work.
constexpr std::chrono::seconds kExtraWorkerIdle{30};
constexpr unsigned kMaxExtraWorkers = 256;
// Workers of the shared runtime that stay for the life of the process. Command bodies are short
// (those that wait run as blocking work on threads of their own) and a burst grows the pool for
// as long as it lasts, so more workers would only sit idle, each with its stack and its share of
// the allocator's per-thread arenas.
constexpr unsigned kSharedWorkers = 2;

}  // namespace

AsyncRuntime::AsyncRuntime(unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(false); });
}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
  std::unique_lock lock(mutex_);
  extras_gone_.wait(lock, [this] { return extra_workers_ == 0; });
}

// A body that waits on the network or on a child process keeps its worker; when no worker is
// free another one starts, so a waiting task never delays the tasks queued behind it.
void AsyncRuntime::spawn(std::function<void()> task) {
  bool grow = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_workers_ < queue_.size() && extra_workers_ < kMaxExtraWorkers) {
      ++extra_workers_;
      grow = true;
    }
  }
  // Without a new worker the task waits for a busy one, as it did before the pool grew.
  if (grow && !spawn_named_thread("worker", [this] { work(true); }).ok()) {
    std::lock_guard lock(mutex_);
    --extra_workers_;
  }
  wake_.notify_one();
}

void AsyncRuntime::spawn_blocking(std::function<void()> task) {
  if (auto started = spawn_named_thread("blocking", std::move(task)); !started) {
    core::panic(started.error());
  }
}

void AsyncRuntime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  spawn_blocking([this, delay, task = std::move(task)]() mutable {
    std::this_thread::sleep_for(delay);
    spawn(std::move(task));
  });
}

void AsyncRuntime::work(bool extra) {
  // A command body that runs out of stack is then still recorded by the crash handler.
  core::ensure_alternate_signal_stack();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_workers_;
      const auto ready = [this] { return stopping_ || !queue_.empty(); };
      if (extra) {
        wake_.wait_for(lock, kExtraWorkerIdle, ready);
      } else {
        wake_.wait(lock, ready);
      }
      --idle_workers_;
      if (queue_.empty()) {
        if (extra && --extra_workers_ == 0) extras_gone_.notify_all();
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

AsyncRuntime& AsyncRuntime::shared() {
  // Never destroyed: detached tasks may still run while the process exits.
  static auto* runtime = new AsyncRuntime(kSharedWorkers);
  return *runtime;
}

}  // namespace corvella::fw
