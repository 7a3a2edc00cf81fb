// Helpers the dialog tests share: running the main loop until something holds, finding the
// message dialog that is open, and reading its texts.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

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

// A text property of the dialog ("text", "secondary-text"); empty when unset.
inline std::string dialog_text(GtkMessageDialog* dialog, const char* property) {
  gchar* raw_text = nullptr;
  g_object_get(dialog, property, &raw_text, nullptr);
  GCharPtr text(raw_text);
  return text ? text.get() : "";
}

}  // namespace corvella::fw::testing
