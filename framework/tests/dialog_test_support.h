// Helpers the dialog tests share: running the main loop until something holds, and finding the
// message dialog that is open.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include <functional>

#include "base/gobject_ptr.h"

namespace corvella::fw::testing {

// Runs the main loop until `done` holds or the time runs out; a short timer keeps a blocking
// iteration from sleeping past the deadline.
inline bool run_until(const std::function<bool()>& done, gint64 timeout = 30 * G_USEC_PER_SEC) {
  gint64 deadline = g_get_monotonic_time() + timeout;
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool reached = done();
  while (!reached && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    reached = done();
  }
  g_source_remove(tick);
  return reached;
}

// The first visible message dialog, or null.
inline GtkMessageDialog* find_message_dialog() {
  GListPtr toplevels(gtk_window_list_toplevels());
  for (GList* it = toplevels.get(); it; it = it->next) {
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      return GTK_MESSAGE_DIALOG(it->data);
  }
  return nullptr;
}

}  // namespace corvella::fw::testing
