/*
 * Carries jobs to the main thread through idle sources on GLib's default main context. Each job
 * sits in a heap PostedJob that the source owns and that the source's destroy notifier frees. A
 * source destroyed before it dispatched runs on_dropped instead of the job. The main thread is
 * recorded once by its thread id and compared on each call.
 */
#include "base/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "base/gobject_ptr.h"

namespace corvella::fw {
namespace {

constexpr int kMainThreadPriority = 200;

struct PostedJob {
  std::function<void()> job;
  std::function<void()> on_dropped;
  bool ran = false;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<PostedJob*>(data);
  // Set before the job runs, so that free_posted, called when G_SOURCE_REMOVE destroys the source,
  // does not also report the job as dropped.
  posted->ran = true;
  posted->job();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
  auto* posted = static_cast<PostedJob*>(data);
  if (!posted->ran && posted->on_dropped) posted->on_dropped();
  delete posted;
}

}  // namespace

void post_to_main(std::function<void()> job, std::function<void()> on_dropped) {
  auto* posted = new PostedJob{std::move(job), std::move(on_dropped)};
  auto source = GSourcePtr::adopt(g_idle_source_new());
  g_source_set_priority(source.get(), kMainThreadPriority);
  g_source_set_callback(source.get(), run_posted, posted, free_posted);
  // A null context means the default one, which takes its own reference, so dropping the handle's
  // reference here leaves the source queued.
  g_source_attach(source.get(), nullptr);
}

namespace {
std::atomic<std::thread::id> main_thread_id{};
}

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

}  // namespace corvella::fw
