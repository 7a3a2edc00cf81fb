// Carrying work from any thread to the GTK main thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvella::fw {

// Queues the job on GLib's default main context at priority 200 and returns at once.
// `on_dropped` runs instead when the job is thrown away without running.
void post_to_main(std::function<void()> job, std::function<void()> on_dropped = {});

// The thread that calls this once, before the loop, is the main thread.
void mark_main_thread();
bool on_main_thread();

// Runs `job` on the main thread and waits for its answer. A job dropped without running answers
// nothing, which callers treat as a refusal; it never leaves the caller waiting forever.
template <class T>
std::optional<T> call_on_main(std::function<T()> job) {
  if (on_main_thread()) return job();
  struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<T> value;
  };
  auto answer = std::make_shared<Answer>();
  auto finish = [answer](std::optional<T> value) {
    std::lock_guard lock(answer->mutex);
    answer->value = std::move(value);
    answer->finished = true;
    answer->done.notify_all();
  };
  post_to_main([job = std::move(job), finish] { finish(job()); },
               [finish] { finish(std::nullopt); });
  std::unique_lock lock(answer->mutex);
  answer->done.wait(lock, [&] { return answer->finished; });
  return std::move(answer->value);
}

}  // namespace corvella::fw
