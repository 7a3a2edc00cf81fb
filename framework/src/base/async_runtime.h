// A pool of worker threads for command bodies and network tasks, with a separate set of threads
// for work that blocks for long (waits, dialogs answered on the main thread). The pool grows while
// every worker is busy, so no queued task waits behind one that waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvella::fw {

class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned workers);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // Runs the task on a worker; nothing waits for it.
  void spawn(std::function<void()> task);
  // Runs work that may block for a long time on a thread of its own.
  void spawn_blocking(std::function<void()> task);
  // Runs the task on a worker once the delay has passed.
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

  // The runtime shared by the whole process, made on first use.
  static AsyncRuntime& shared();

 private:
  void work(bool extra);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable extras_gone_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_workers_ = 0;
  unsigned extra_workers_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace corvella::fw
