/*
 * Shows a small dialog with the file name and a progress bar while a download runs, and reports
 * Cancel through a callback. The owner feeds byte counts to update. GTK may destroy the dialog
 * before this object, so a weak pointer clears dialog_ and each method checks it first. Destroying
 * the object takes the dialog down without running the callback.
 */
#include "windows/download_progress.h"

#include <utility>

#include "base/gobject_ptr.h"

namespace corvella::fw {
namespace {

constexpr int kWindowWidth = 360;
constexpr int kBorder = 12;

// g_format_size gives readable text, such as "1.5 MB" for 1500000 bytes.
std::string size_text(std::uint64_t bytes) { return GCharPtr(g_format_size(bytes)).get(); }

std::string progress_text(std::uint64_t received, std::uint64_t expected) {
  // An unknown total (0) shows only what arrived, "1.5 MB" rather than "1.5 MB of 3.0 MB".
  if (expected == 0) return size_text(received);
  return size_text(received) + " of " + size_text(expected);
}

}  // namespace

DownloadProgress::DownloadProgress(GtkWindow* owner, const std::string& file_name,
                                   std::function<void()> cancelled)
    : cancelled_(std::move(cancelled)) {
  dialog_ = gtk_dialog_new_with_buttons("Downloading", owner, GTK_DIALOG_DESTROY_WITH_PARENT,
                                        "Cancel", GTK_RESPONSE_CANCEL, nullptr);
  // A height of -1 leaves the height to the content.
  gtk_window_set_default_size(GTK_WINDOW(dialog_), kWindowWidth, -1);
  gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
  gtk_container_set_border_width(GTK_CONTAINER(area), kBorder);
  gtk_box_set_spacing(GTK_BOX(area), kBorder / 2);
  GtkWidget* name = gtk_label_new(file_name.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  bar_ = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar_), TRUE);
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar_), size_text(0).c_str());
  gtk_box_pack_start(GTK_BOX(area), name, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(area), bar_, FALSE, FALSE, 0);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CANCEL);
  // Pressing Escape or closing the window answers as "Cancel" does.
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  // When GTK destroys the dialog first, for instance together with its owner, dialog_ becomes
  // null, so update and the destructor do nothing.
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
  gtk_widget_show_all(dialog_);
}

DownloadProgress::~DownloadProgress() {
  if (!dialog_) return;
  // The weak pointer is removed with the same address it was added with, and this object's
  // handlers are disconnected so that nothing can reach it once it is gone.
  GtkWidget* dialog = std::exchange(dialog_, nullptr);
  g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog_));
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_widget_destroy(dialog);
}

void DownloadProgress::update(std::uint64_t received, std::uint64_t expected) {
  if (!dialog_) return;
  auto* bar = GTK_PROGRESS_BAR(bar_);
  // With a known size the bar shows a fraction, so 512 KiB of 1 MiB gives 0.5; without one it only
  // pulses.
  if (expected > 0) {
    gtk_progress_bar_set_fraction(bar,
                                  static_cast<double>(received) / static_cast<double>(expected));
  } else {
    gtk_progress_bar_pulse(bar);
  }
  gtk_progress_bar_set_text(bar, progress_text(received, expected).c_str());
}

// Every response comes here, including Cancel, Escape and closing the window; the response id is
// never looked at.
void DownloadProgress::on_response(GtkDialog* dialog, gint, gpointer self) {
  // Gone at once, whenever the download reports its end.
  gtk_widget_hide(GTK_WIDGET(dialog));
  // A copy: the callback may destroy this object.
  auto cancelled = static_cast<DownloadProgress*>(self)->cancelled_;
  if (cancelled) cancelled();
}

}  // namespace corvella::fw
