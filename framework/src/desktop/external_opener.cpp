#include "desktop/external_opener.h"

#include <gio/gio.h>

#include <memory>
#include <optional>

#include "base/answer_once.h"
#include "base/gobject_ptr.h"

namespace corvella::fw {
namespace {

using OnceAnswer = AnswerOnce<Status>;

Status outcome_of(GSubprocess* opener) {
  if (g_subprocess_get_if_exited(opener)) {
    const int code = g_subprocess_get_exit_status(opener);
    if (code == 0) return core::ok();
    return fail("xdg-open exited with status " + std::to_string(code));
  }
  if (g_subprocess_get_if_signaled(opener))
    return fail("xdg-open was ended by signal " +
                std::to_string(g_subprocess_get_term_sig(opener)));
  return fail("xdg-open failed");
}

// The child is reaped here whenever it ends, also long after its answer was given.
void on_opener_ended(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OnceAnswer> answer(static_cast<OnceAnswer*>(data));
  auto opener = GObjectPtr<GSubprocess>::adopt(G_SUBPROCESS(source));
  GError* raw_error = nullptr;
  const gboolean waited = g_subprocess_wait_finish(opener.get(), result, &raw_error);
  GErrorPtr error(raw_error);
  if (!waited) {
    answer->give(fail(error ? error->message : "xdg-open could not be waited for"));
    return;
  }
  answer->give(outcome_of(opener.get()));
}

gboolean on_opener_still_running(gpointer data) {
  static_cast<OnceAnswer*>(data)->give(core::ok());
  return G_SOURCE_REMOVE;
}

void drop_answer(gpointer data) { delete static_cast<OnceAnswer*>(data); }

// On the calling thread's default context, where the wait's own callback comes too.
void answer_after(std::chrono::milliseconds delay, const OnceAnswer& answer) {
  auto timer = GSourcePtr::adopt(g_timeout_source_new(static_cast<guint>(delay.count())));
  g_source_set_callback(timer.get(), on_opener_still_running, new OnceAnswer(answer), drop_answer);
  auto context = GMainContextPtr::adopt(g_main_context_ref_thread_default());
  g_source_attach(timer.get(), context.get());
}

}  // namespace

void open_with_default_handler(const std::string& url, OpenerAnswer answer) {
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  GError* raw_error = nullptr;
  GSubprocess* opener = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &raw_error);
  GErrorPtr error(raw_error);
  if (!opener) {
    answer(fail(error ? error->message : "could not start xdg-open"));
    return;
  }
  // Given up only when the main loop has ended before either callback ran.
  OnceAnswer once(std::move(answer), fail("xdg-open gave no answer"));
  answer_after(kOpenerAnswerTime, once);
  g_subprocess_wait_async(opener, nullptr, on_opener_ended, new OnceAnswer(once));
}

Status open_with_default_handler_and_wait(const std::string& url) {
  // A context of this wait's own brings the answer, so no other thread's loop has to run.
  auto context = GMainContextPtr::adopt(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  auto outcome = std::make_shared<std::optional<Status>>();
  open_with_default_handler(url, [outcome](Status answer) { *outcome = std::move(answer); });
  while (!outcome->has_value()) g_main_context_iteration(context.get(), TRUE);
  g_main_context_pop_thread_default(context.get());
  return std::move(**outcome);
}

}  // namespace corvella::fw
