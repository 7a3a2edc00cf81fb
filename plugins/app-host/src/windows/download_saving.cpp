#include "windows/download_saving.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "apps/app_records.h"
#include "base/main_thread.h"
#include "base/state_files.h"
#include "host/app_host_state.h"
#include "windows/download_staging.h"
#include "windows/message_dialogs.h"
#include "windows/running_downloads.h"
#include "windows/window_label.h"

namespace corvella::apphost {
namespace {

namespace fs = std::filesystem;

// Given to the copy when the staged file's own cannot be read.
constexpr mode_t kDefaultFileMode = 0644;

struct StartedDownload {
  std::string request_url;
  std::string page_url;
  core::WindowOwner owner;
};

// The main thread's list, where every download signal arrives.
std::vector<StartedDownload>& started_downloads() {
  static std::vector<StartedDownload> list;
  return list;
}

// The open download warning of each window, by label: at most one at a time.
std::map<std::string, GtkWidget*>& open_warnings() {
  static std::map<std::string, GtkWidget*> warnings;
  return warnings;
}

bool same_address(const std::string& recorded, const std::string& wanted) {
  if (recorded == wanted) return true;
  auto left = core::parse_url(recorded);
  auto right = core::parse_url(wanted);
  return left && right && left->href() == right->href();
}

std::optional<StartedDownload> take_started_download(const std::string& url) {
  auto& list = started_downloads();
  auto found = std::find_if(list.begin(), list.end(), [&](const StartedDownload& started) {
    return same_address(started.request_url, url);
  });
  if (found == list.end()) return std::nullopt;
  StartedDownload taken = std::move(*found);
  list.erase(found);
  return taken;
}

std::string window_label(const core::WindowOwner& owner) {
  if (!owner.slug) return {};
  return owner.tool ? core::tool_window_label(*owner.slug) : owner.slug->text();
}

std::string web_view_url(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

void on_download_finished(WebKitDownload*, gpointer data) {
  // A download that never reached its requested event leaves no record behind.
  (void)take_started_download(*static_cast<std::string*>(data));
}

void record_start(WebKitDownload* download, const core::WindowOwner& owner) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string url = uri ? uri : "";
  g_signal_connect_data(
      download, "finished", G_CALLBACK(on_download_finished), new std::string(url),
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
  started_downloads().push_back(
      {std::move(url), web_view_url(webkit_download_get_web_view(download)), owner});
}

core::ShellDomains domains_of(const fw::App& app) {
  const HostConfig& config = app_host_state(app).config;
  return {config.apps_domain, config.site_domain};
}

// Removing a folder of gigabytes is file-system work: it is done off the main thread.
void discard_staging(const fw::App& app, core::StagingFolder staging) {
  auto held = std::make_shared<core::StagingFolder>(std::move(staging));
  app.runtime().spawn_blocking([held] { std::move(*held).remove(); });
}

// A staging folder of this process, and what a download announcing `expected` bytes (0: none)
// may put in it: the free space above the margin that the room the running downloads hold
// leaves. Nothing when the cache folder or the folders are missing, or when that room does not
// let the download begin (core::may_begin_staging): the announced length does not fit, or a
// download without one would have no room to go on.
std::optional<std::pair<core::StagingFolder, std::uint64_t>> make_staging(const fw::App& app,
                                                                          std::uint64_t expected) {
  auto cache = app.paths().app_cache_dir();
  if (!cache) return std::nullopt;
  auto staging = core::make_staging_folder(*cache, getpid());
  if (!staging) return std::nullopt;
  const auto free = core::free_bytes_at(staging->path()).value_or(0);
  const auto held = held_staging_bytes();
  if (!core::may_begin_staging(expected, free, held)) {
    std::move(*staging).remove();
    return std::nullopt;
  }
  return std::pair{std::move(*staging), core::staging_byte_cap(free, held)};
}

bool stage_download(const fw::App& app, const fw::DownloadEvent& event) {
  auto started = take_started_download(event.url);
  // A download whose window closed before it got here ends with it.
  if (!started || !event.download || !webkit_download_get_web_view(event.download)) return false;
  if (!core::is_own_blob_url(domains_of(app), started->owner, started->page_url, event.url))
    return false;
  auto staging = make_staging(app, event.expected);
  if (!staging) {
    fw::post_to_main([app, owner = started->owner] { show_download_failed(app, owner); });
    return false;
  }
  auto& [folder, cap] = *staging;
  fs::path staged =
      folder.path() / core::staged_file_name(event.destination ? *event.destination : "");
  if (event.destination) *event.destination = staged.string();
  track_download(event.download, {started->owner, std::move(folder), staged}, cap, event.expected);
  return true;
}

fs::path proposed_path(const fs::path& staged_file) {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? fs::path(folder) / staged_file.filename() : staged_file.filename();
}

// Whether the person chose a place inside the download's own staging folder.
bool lies_in(const fs::path& chosen, const fs::path& folder) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(chosen, error);
  return !error && fs::equivalent(resolved.parent_path(), folder, error) && !error;
}

mode_t staged_mode(const fs::path& staged_file) {
  struct stat info {};
  return ::stat(staged_file.c_str(), &info) == 0 ? info.st_mode & 0777 : kDefaultFileMode;
}

// Off the main thread: the copy goes beside the chosen file and replaces it whole, so the chosen
// place holds the old file or the new one, never part of one; then the staging folder goes. A
// file saved into the staging folder itself stays there.
void save_staged(const fw::App& app, const RunningDownload& download, const fs::path& chosen,
                 core::StagingFolder staging) {
  const auto copied =
      core::copy_file_replacing(download.staged_file, chosen, staged_mode(download.staged_file));
  if (copied && lies_in(chosen, staging.path())) {
    std::move(staging).remove_all_but(chosen);
  } else {
    std::move(staging).remove();
  }
  if (!copied)
    fw::post_to_main([app, owner = download.owner] { show_download_failed(app, owner); });
}

void ask_where_to_keep(const fw::App& app, RunningDownload download) {
  auto held = std::make_shared<RunningDownload>(std::move(download));
  fw::ask_save_path(proposed_path(held->staged_file), [app, held](std::optional<fs::path> chosen) {
    if (!chosen) return discard_staging(app, std::move(held->staging));
    app.runtime().spawn_blocking([app, held, target = *chosen] {
      save_staged(app, *held, target, std::move(held->staging));
    });
  });
}

void finish_download(const fw::App& app, const fw::DownloadEvent& event) {
  auto download = untrack_download(event.download);
  if (!download) return;
  if (!event.success || download->stop != DownloadStop::kNone) {
    discard_staging(app, std::move(download->staging));
    const bool told = download->stop == DownloadStop::kNone || download->stop == DownloadStop::kCap;
    if (told) show_download_failed(app, download->owner);
    return;
  }
  ask_where_to_keep(app, std::move(*download));
}

void forget_warning(GtkWidget* dialog, gpointer label) {
  auto& open = open_warnings();
  auto found = open.find(*static_cast<std::string*>(label));
  if (found != open.end() && found->second == dialog) open.erase(found);
}

}  // namespace

void watch_downloads(fw::WindowOptions& options, const core::WindowOwner& owner) {
  options.download_embedded_responses = true;
  options.on_download = [owner](WebKitDownload* download) { record_start(download, owner); };
}

bool on_launcher_download(const fw::App& app, const fw::DownloadEvent& event) {
  switch (event.kind) {
    case fw::DownloadEvent::Kind::Requested:
      return stage_download(app, event);
    case fw::DownloadEvent::Kind::Received:
      return note_received(event.download, event.received, event.expected);
    case fw::DownloadEvent::Kind::Finished:
      finish_download(app, event);
      return true;
  }
  return true;
}

void show_download_failed(const fw::App& app, const core::WindowOwner& owner) {
  const std::string label = window_label(owner);
  if (open_warnings().contains(label)) return;
  std::string name = owner.slug ? owner.slug->text() : std::string();
  if (owner.slug) {
    if (auto record = find_app(app_host_state(app), *owner.slug)) name = record->name;
  }
  auto window = app.window(label);
  GtkWidget* dialog =
      fw::show_warning_over(window ? window->gtk_window() : nullptr, "The download did not finish",
                            name + " could not save the file. Try again.");
  open_warnings()[label] = dialog;
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(forget_warning), new std::string(label),
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
}

void sweep_download_staging(const fw::App& app) {
  auto cache = app.paths().app_cache_dir();
  if (!cache) return;
  app.runtime().spawn_blocking([folder = *cache] { (void)core::sweep_staging_folders(folder); });
}

}  // namespace corvella::apphost
