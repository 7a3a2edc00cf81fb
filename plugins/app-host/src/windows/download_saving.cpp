#include "windows/download_saving.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "apps/app_records.h"
#include "base/main_thread.h"
#include "host/app_host_state.h"
#include "windows/download_staging.h"
#include "windows/message_dialogs.h"

namespace corvella::apphost {
namespace {

namespace fs = std::filesystem;

struct StartedDownload {
  std::string request_url;
  std::string page_url;
  core::WindowOwner owner;
};

struct PendingDownload {
  fs::path staged_file;
  std::string slug;
};

// Both lists belong to the main thread, where every download signal arrives.
std::vector<StartedDownload>& started_downloads() {
  static std::vector<StartedDownload> list;
  return list;
}

std::vector<PendingDownload>& pending_downloads() {
  static std::vector<PendingDownload> list;
  return list;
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

std::string slug_text(const core::WindowOwner& owner) {
  return owner.slug ? owner.slug->text() : std::string();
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

bool stage_download(const fw::App& app, const fw::DownloadEvent& event) {
  auto started = take_started_download(event.url);
  if (!started) return false;
  if (!core::is_own_blob_url(domains_of(app), started->owner, started->page_url, event.url))
    return false;
  std::optional<fs::path> folder;
  if (auto cache = app.paths().app_cache_dir())
    folder = core::make_staging_folder(*cache, getpid());
  if (!folder) {
    fw::post_to_main([app, slug = slug_text(started->owner)] { show_download_failed(app, slug); });
    return false;
  }
  fs::path staged = *folder / core::staged_file_name(event.destination ? *event.destination : "");
  if (event.destination) *event.destination = staged.string();
  pending_downloads().push_back({staged, slug_text(started->owner)});
  return true;
}

void remove_staging(const fs::path& staged_file) {
  std::error_code ignored;
  fs::remove_all(staged_file.parent_path(), ignored);
}

fs::path proposed_path(const fs::path& staged_file) {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? fs::path(folder) / staged_file.filename() : staged_file.filename();
}

void save_chosen(const fw::App& app, const PendingDownload& download,
                 std::optional<fs::path> chosen) {
  bool copied = true;
  if (chosen) {
    std::error_code error;
    fs::copy_file(download.staged_file, *chosen, fs::copy_options::overwrite_existing, error);
    copied = !error;
  }
  remove_staging(download.staged_file);
  if (!copied) show_download_failed(app, download.slug);
}

void finish_download(const fw::App& app, const fw::DownloadEvent& event) {
  if (!event.path) return;
  auto& list = pending_downloads();
  auto found = std::find_if(list.begin(), list.end(), [&](const PendingDownload& pending) {
    return pending.staged_file == *event.path;
  });
  if (found == list.end()) return;
  PendingDownload download = std::move(*found);
  list.erase(found);
  if (!event.success) {
    remove_staging(download.staged_file);
    show_download_failed(app, download.slug);
    return;
  }
  fw::ask_save_path(proposed_path(download.staged_file),
                    [app, download](std::optional<fs::path> chosen) {
                      save_chosen(app, download, std::move(chosen));
                    });
}

}  // namespace

void watch_downloads(fw::WindowOptions& options, const core::WindowOwner& owner) {
  options.download_embedded_responses = true;
  options.on_download = [owner](WebKitDownload* download) { record_start(download, owner); };
}

bool on_launcher_download(const fw::App& app, const fw::DownloadEvent& event) {
  if (event.kind == fw::DownloadEvent::Kind::Requested) return stage_download(app, event);
  finish_download(app, event);
  return true;
}

void show_download_failed(const fw::App& app, const std::string& slug) {
  std::string name = slug;
  if (auto parsed = core::parse_app_slug(slug)) {
    if (auto record = find_app(app_host_state(app), *parsed)) name = record->name;
  }
  fw::show_warning("The download did not finish", name + " could not save the file. Try again.");
}

}  // namespace corvella::apphost
