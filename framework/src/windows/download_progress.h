// A small window of the shell that shows how far one download has come, with a button that stops
// it. It runs no loop of its own: the person's cancel arrives through a callback.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

namespace corvella::fw {

class DownloadProgress {
 public:
  // Shows the window at once beside `owner` (kept above it, not modal: the page stays usable).
  // `cancelled` runs on the main thread when the person presses "Cancel" or closes the window;
  // the owner of this object then destroys it. Main thread only.
  DownloadProgress(GtkWindow* owner, const std::string& file_name, std::function<void()> cancelled);
  ~DownloadProgress();
  DownloadProgress(const DownloadProgress&) = delete;
  DownloadProgress& operator=(const DownloadProgress&) = delete;

  // The bytes received so far, and the announced length (0: none, the bar then only pulses).
  void update(std::uint64_t received, std::uint64_t expected);

 private:
  static void on_response(GtkDialog* dialog, gint response, gpointer self);

  GtkWidget* dialog_ = nullptr;  // null once GTK destroyed it (with its owner)
  GtkWidget* bar_ = nullptr;
  std::function<void()> cancelled_;
};

}  // namespace corvella::fw
