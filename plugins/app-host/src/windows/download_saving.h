// Downloads of app and tool windows: each one runs into a private staging folder, no further than
// its byte cap, with a progress window to stop it when it takes more than a moment; the person
// then picks where to keep it, the file is copied there off the main thread (through a temporary
// file beside the target, renamed over it) and the staging folder removed. Downloads a window may
// not make, and every download of the launcher page, are cancelled; a window's downloads end with
// it.
#pragma once

#include <string>

#include "application/application.h"
#include "links/navigation_rules.h"
#include "windows/downloads.h"

namespace corvella::apphost {

// An app or tool window's part: blob and data responses of its page become downloads, and each
// download its web view starts is recorded with the page it came from.
void watch_downloads(fw::WindowOptions& options, const core::WindowOwner& owner);

// The download handler of the shared context (set on the launcher window): decides, stages,
// holds each download to its cap and, when the download ends, asks where to keep it. Main thread.
bool on_launcher_download(const fw::App& app, const fw::DownloadEvent& event);

// "The download did not finish", naming the app, over the window the download came from. While
// that window's warning is open, further failures of its downloads fold into it. Main thread;
// returns at once.
void show_download_failed(const fw::App& app, const core::WindowOwner& owner);

// Removes, off the main thread, the staging folders no running shell owns: those of shells that
// ended before they could remove them.
void sweep_download_staging(const fw::App& app);

}  // namespace corvella::apphost
