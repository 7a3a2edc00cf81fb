/*
 * Connects the web engine's download signals to one application handler and reports each step of
 * every download to it: a request for a destination, data received, and the end. Each download
 * gets a heap DownloadWatch carrying the shared handler, the request URL and a failure flag;
 * "failed" sets that flag and "finished" reads it. Blob and data responses are turned into
 * downloads, and the native save chooser answers through a callback once the person responds.
 */
#include "windows/downloads.h"

#include <memory>

#include "base/gobject_ptr.h"
#include "url/data_url.h"
#include "windows/message_dialogs.h"

namespace corvella::fw {
namespace {

// Per-download state read by the four signal handlers of one download.
struct DownloadWatch {
  std::shared_ptr<const DownloadHandler> handler;
  std::string url;
  bool failed = false;
};

std::string request_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

std::uint64_t announced_length(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  return response ? webkit_uri_response_get_content_length(response) : 0;
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  std::string destination = suggested ? suggested : "";
  DownloadEvent event{DownloadEvent::Kind::Requested, watch->url, download, &destination};
  event.expected = announced_length(download);
  // A false answer cancels; TRUE is still returned so the engine does not pick a destination of
  // its own.
  if (!(*watch->handler)(event)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // g_filename_to_uri accepts absolute paths only: a handler that leaves the bare suggested name,
  // say "report.pdf", gets no URI and the download is cancelled, while "/tmp/report.pdf" becomes a
  // file URI.
  if (GCharPtr uri{g_filename_to_uri(destination.c_str(), nullptr, nullptr)}) {
    webkit_download_set_destination(download, uri.get());
  } else {
    webkit_download_cancel(download);
  }
  return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  DownloadEvent event{DownloadEvent::Kind::Received, watch->url, download};
  // The running total from the download, not the chunk size the signal passes, so the handler sees
  // a growing count.
  event.received = webkit_download_get_received_data_length(download);
  event.expected = announced_length(download);
  if (!(*watch->handler)(event)) webkit_download_cancel(download);
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  // Only records the failure; "finished" follows and reports it as success false.
  static_cast<DownloadWatch*>(data)->failed = true;
}

void on_finished(WebKitDownload* download, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  DownloadEvent event{DownloadEvent::Kind::Finished, watch->url, download};
  event.success = !watch->failed;
  // A download cancelled before it got a destination, or one whose URI does not convert back to a
  // path, leaves event.path empty.
  if (const char* uri = webkit_download_get_destination(download)) {
    if (GCharPtr path{g_filename_from_uri(uri, nullptr, nullptr)})
      event.path = std::filesystem::path(path.get());
  }
  (*watch->handler)(event);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  // A copy of the context's shared_ptr, so each watch keeps the handler alive on its own.
  auto handler = *static_cast<std::shared_ptr<const DownloadHandler>*>(data);
  auto* watch = new DownloadWatch{handler, request_url(download)};
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), watch);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), watch);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), watch);
  // "finished" comes last, also after "failed": its closure owns the watch.
  g_signal_connect_data(
      download, "finished", G_CALLBACK(on_finished), watch,
      [](gpointer data, GClosure*) { delete static_cast<DownloadWatch*>(data); }, GConnectFlags(0));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return FALSE;
  const std::string_view url = uri;
  if (!url.starts_with("blob:") && !core::is_data_url(url)) return FALSE;
  // Only the top-level page itself; a blob or data subresource or frame keeps its normal handling.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

struct SaveRequest {
  std::function<void(std::optional<std::filesystem::path>)> done;
};

std::optional<std::filesystem::path> chosen_path(GtkNativeDialog* chooser, gint response) {
  // Cancelling, closing the chooser, or a chooser without a local file name all answer nothing.
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
  if (!file) return std::nullopt;
  return std::filesystem::path(file.get());
}

void on_chooser_response(GtkNativeDialog* chooser, gint response, gpointer data) {
  // Takes back the request allocated in ask_save_path; it is freed when this function returns,
  // after done has run.
  std::unique_ptr<SaveRequest> request(static_cast<SaveRequest*>(data));
  std::optional<std::filesystem::path> chosen;
  {
    // The chooser was handed over with the request and goes before its answer is told.
    auto owned = GObjectPtr<GtkNativeDialog>::adopt(chooser);
    chosen = chosen_path(chooser, response);
  }
  request->done(std::move(chosen));
}

}  // namespace

void attach_download_handler(WebKitWebContext* context, DownloadHandler handler) {
  // Heap-held so the signal's user data can carry it; the closure's destroy function frees it,
  // while watches keep their own copies.
  auto* shared = new std::shared_ptr<const DownloadHandler>(
      std::make_shared<const DownloadHandler>(std::move(handler)));
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(on_download_started), shared,
      [](gpointer data, GClosure*) {
        delete static_cast<std::shared_ptr<const DownloadHandler>*>(data);
      },
      GConnectFlags(0));
}

void download_embedded_responses(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

void ask_save_path(const std::filesystem::path& proposed,
                   std::function<void(std::optional<std::filesystem::path>)> done) {
  GtkWindow* parent = active_parent_window();
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Save file", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* file_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
  std::error_code error;
  // The error_code overload turns a missing or unreadable folder into no folder instead of a
  // throw; "report.pdf", with no parent, keeps the chooser's own folder.
  if (proposed.has_parent_path() && std::filesystem::is_directory(proposed.parent_path(), error))
    gtk_file_chooser_set_current_folder(file_chooser, proposed.parent_path().c_str());
  const std::string name = proposed.filename().string();
  // GTK takes the name as UTF-8, so a file name that is not valid UTF-8 is left out rather than
  // passed on.
  if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    gtk_file_chooser_set_current_name(file_chooser, name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // Shown without a loop of its own: the answer arrives through the response signal.
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response),
                   new SaveRequest{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace corvella::fw
