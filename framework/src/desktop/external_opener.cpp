#include "desktop/external_opener.h"

#include <gio/gio.h>

#include "base/gobject_ptr.h"

namespace corvella::fw {

// Answers once the opener has started: where xdg-open runs the browser in the foreground it
// ends only when the browser does, and nobody should wait that long. The child is reaped from
// the main loop whenever it ends.
Status open_with_default_handler(const std::string& url) {
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  GError* raw_error = nullptr;
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &raw_error);
  GErrorPtr error(raw_error);
  if (!process) return fail(error ? error->message : "could not start xdg-open");
  g_subprocess_wait_async(
      process, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        auto owned = GObjectPtr<GSubprocess>::adopt(G_SUBPROCESS(source));
        g_subprocess_wait_finish(owned.get(), result, nullptr);
      },
      nullptr);
  return core::ok();
}

}  // namespace corvella::fw
