#include "windows/running_downloads.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/gobject_ptr.h"
#include "windows/download_progress.h"

namespace corvella::apphost {
namespace {

// A download still running after this long shows its progress window.
constexpr guint kProgressDelayMs = 1000;
// The progress window is redrawn at most this often (in microseconds).
constexpr gint64 kProgressRefreshUs = 100000;

struct Tracked {
  fw::GObjectPtr<WebKitDownload> download;
  RunningDownload running;
  std::uint64_t cap = 0;
  std::uint64_t received = 0;
  std::uint64_t expected = 0;
  guint progress_timer = 0;
  std::unique_ptr<fw::DownloadProgress> progress;
  gint64 drawn_at = 0;

  Tracked(WebKitDownload* started, RunningDownload record, std::uint64_t byte_cap,
          std::uint64_t announced)
      : download(fw::GObjectPtr<WebKitDownload>::retain(started)),
        running(std::move(record)),
        cap(byte_cap),
        expected(announced) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  ~Tracked() {
    if (progress_timer) g_source_remove(progress_timer);
  }
};

// The main thread's list; every download signal arrives there. Never destroyed: downloads still
// running when the process exits are not let go after the web engine and GTK have gone (their
// staging folders go at the next start).
std::vector<std::unique_ptr<Tracked>>& tracked() {
  static auto* list = new std::vector<std::unique_ptr<Tracked>>;
  return *list;
}

std::vector<std::unique_ptr<Tracked>>::iterator find_tracked(WebKitDownload* download) {
  auto& list = tracked();
  return std::find_if(list.begin(), list.end(),
                      [download](const auto& entry) { return entry->download.get() == download; });
}

// Stops a download once, for the first reason given; the end arrives as its finished event.
void stop(WebKitDownload* download, DownloadStop why) {
  auto found = find_tracked(download);
  if (found == tracked().end() || (*found)->running.stop != DownloadStop::kNone) return;
  (*found)->running.stop = why;
  webkit_download_cancel(download);
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void on_window_destroyed(GtkWidget*, gpointer download) {
  stop(static_cast<WebKitDownload*>(download), DownloadStop::kWindowClosed);
}

void draw_progress(Tracked& entry) {
  entry.drawn_at = g_get_monotonic_time();
  entry.progress->update(entry.received, entry.expected);
}

gboolean show_progress(gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  auto found = find_tracked(download);
  if (found == tracked().end()) return G_SOURCE_REMOVE;
  Tracked& entry = **found;
  entry.progress_timer = 0;
  entry.progress = std::make_unique<fw::DownloadProgress>(
      window_of(download), entry.running.staged_file.filename().string(),
      [download] { stop(download, DownloadStop::kByPerson); });
  draw_progress(entry);
  return G_SOURCE_REMOVE;
}

std::uint64_t held_by_others(const Tracked& download) {
  std::uint64_t held = 0;
  for (const auto& entry : tracked()) {
    if (entry.get() != &download) held += core::room_held_by(entry->received, entry->expected);
  }
  return held;
}

// The free space is measured as the bytes arrive rather than held back when a download begins:
// a download of unknown length would otherwise hold back room it may never use. Within its
// announced length a download needs no measure, which keeps the file system off the main thread
// for every report of the usual download.
bool has_room_to_go_on(const Tracked& entry) {
  if (core::within_announced_length(entry.received, entry.expected)) return true;
  const auto free = core::free_bytes_at(entry.running.staging.path()).value_or(0);
  return core::may_stage_on(entry.received, entry.expected, free, held_by_others(entry));
}

}  // namespace

void track_download(WebKitDownload* download, RunningDownload running, std::uint64_t cap,
                    std::uint64_t expected) {
  auto entry = std::make_unique<Tracked>(download, std::move(running), cap, expected);
  entry->progress_timer = g_timeout_add(kProgressDelayMs, show_progress, download);
  // The window's handler runs before its web view goes; it goes when the download does.
  if (GtkWindow* window = window_of(download))
    g_signal_connect_object(window, "destroy", G_CALLBACK(on_window_destroyed), download,
                            GConnectFlags(0));
  tracked().push_back(std::move(entry));
}

bool note_received(WebKitDownload* download, std::uint64_t received, std::uint64_t expected) {
  auto found = find_tracked(download);
  if (found == tracked().end()) return true;
  Tracked& entry = **found;
  entry.received = received;
  entry.expected = expected;
  if (core::exceeds_staging_cap(received, expected, entry.cap) || !has_room_to_go_on(entry)) {
    if (entry.running.stop == DownloadStop::kNone) entry.running.stop = DownloadStop::kCap;
    return false;
  }
  if (entry.progress && g_get_monotonic_time() - entry.drawn_at >= kProgressRefreshUs)
    draw_progress(entry);
  return true;
}

std::uint64_t held_staging_bytes() {
  std::uint64_t held = 0;
  for (const auto& entry : tracked()) held += core::room_held_by(entry->received, entry->expected);
  return held;
}

std::optional<RunningDownload> untrack_download(WebKitDownload* download) {
  auto found = find_tracked(download);
  if (found == tracked().end()) return std::nullopt;
  std::unique_ptr<Tracked> entry = std::move(*found);
  tracked().erase(found);
  return std::move(entry->running);
}

}  // namespace corvella::apphost
