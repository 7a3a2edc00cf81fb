// Downloads of the shared web-engine context: one handler that decides where each download goes
// (or cancels it) and learns how it ended, blob and data responses turned into downloads, and
// the native "Save file" chooser.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvella::fw {

struct DownloadEvent {
  enum class Kind { Requested, Received, Finished };
  Kind kind = Kind::Requested;
  std::string url;  // the download request's address
  // The download itself, for the length of the call: who started it, and a way to stop it.
  WebKitDownload* download = nullptr;
  // Requested: the destination the framework proposes (the engine's file name); the handler may
  // replace it with a full path.
  std::string* destination = nullptr;
  // Received: the bytes written so far. Requested and Received: the length the answer announced
  // (0: none).
  std::uint64_t received = 0;
  std::uint64_t expected = 0;
  // Finished: where the file was written (absent when it never got a place) and whether the
  // download succeeded.
  std::optional<std::filesystem::path> path;
  bool success = false;
};

// Answers true to let a requested download run to the destination it leaves, or a download that
// received data go on; false cancels it. The answer to a finished event is not used.
using DownloadHandler = std::function<bool(const DownloadEvent&)>;

// Calls the handler for every download started anywhere on the context. Main thread only.
void attach_download_handler(WebKitWebContext* context, DownloadHandler handler);

// Blob and data responses for the main resource of the view's main frame become downloads.
void download_embedded_responses(WebKitWebView* view);

// Asks where to save a file with the desktop's "Save file" chooser (overwrite confirmation on),
// proposing the folder and name of `proposed`. Returns at once; `done` runs later on the main
// thread with the chosen path, or nothing when the person cancelled. Main thread only.
void ask_save_path(const std::filesystem::path& proposed,
                   std::function<void(std::optional<std::filesystem::path>)> done);

}  // namespace corvella::fw
