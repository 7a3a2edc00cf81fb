// Downloads of app and tool windows: each one runs into a private staging folder, the person
// picks where to keep it, the file is copied there and the staging folder removed. Downloads a
// window may not make, and every download of the launcher page, are cancelled.
#pragma once

#include <string>

#include "application/application.h"
#include "links/navigation_rules.h"
#include "windows/downloads.h"

namespace corvella::apphost {

// An app or tool window's part: blob and data responses of its page become downloads, and each
// download its web view starts is recorded with the page it came from.
void watch_downloads(fw::WindowOptions& options, const core::WindowOwner& owner);

// The download handler of the shared context (set on the launcher window): decides, stages and,
// when the download ends, asks where to keep it. Main thread.
bool on_launcher_download(const fw::App& app, const fw::DownloadEvent& event);

// "The download did not finish", naming the app. Main thread; returns at once.
void show_download_failed(const fw::App& app, const std::string& slug);

}  // namespace corvella::apphost
