// Downloads between their staging and their end, on the main thread. Each is held to its byte
// cap, gets a progress window with a "Cancel" button when it takes more than a moment, and is
// stopped when the person cancels it or the window that started it closes.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "links/navigation_rules.h"
#include "windows/download_staging.h"

namespace corvella::apphost {

// Why the shell stopped a download before its end. Only a stop at the cap, or for want of room
// above the margin, is a failure to tell the person about; the others were their own doing.
enum class DownloadStop { kNone, kByPerson, kWindowClosed, kCap };

struct RunningDownload {
  core::WindowOwner owner;
  core::StagingFolder staging;
  std::filesystem::path staged_file;
  DownloadStop stop = DownloadStop::kNone;
};

// Starts watching a download that was just staged, with its byte cap and the length its answer
// announced (0: none). Main thread.
void track_download(WebKitDownload* download, RunningDownload running, std::uint64_t cap,
                    std::uint64_t expected);

// Notes the bytes received (and announced: 0 for none); false when the download went past its
// cap, or when the free space of the staging file system above the margin no longer holds the
// room the other downloads hold and the bytes it may still write (core::may_stage_on); the
// caller then cancels it.
// True for a download not tracked. Main thread.
bool note_received(WebKitDownload* download, std::uint64_t received, std::uint64_t expected);

// The room the downloads tracked now hold back (core::room_held_by): what a new download leaves
// them. Main thread.
std::uint64_t held_staging_bytes();

// Stops watching the download (its progress window goes) and hands its record back; nothing for
// a download not tracked. Main thread.
std::optional<RunningDownload> untrack_download(WebKitDownload* download);

}  // namespace corvella::apphost
