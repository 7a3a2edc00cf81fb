// App windows: one window per store app, at the app's own origin, with the bridge. Every
// function here may be called from any thread except the GTK main thread, unless noted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "application/application.h"
#include "apps/app_slug.h"
#include "host/app_host_state.h"
#include "host/host_error.h"

namespace corvella::apphost {

// Opens the app's window at the path, or brings the open one back (navigating only when a path
// is given).
core::Status<HostError> open_app_window(fw::App& app, const core::AppSlug& slug,
                                        const std::optional<std::string>& path);

// Moves the slug to the front; answers the slugs dropped for lack of room, oldest first.
std::vector<std::string> remember_recent(RecentApps& recent, const std::string& slug);

// Destroys the window when it exists and forgets the app's window state under the token of the
// window it destroyed (or of a window that is gone), never a newer window's.
core::Status<HostError> close_app_window(fw::App& app, const std::string& label);

// Forgets the window token, bridge session, waiting sign-in and recent entry of the label; with a
// token, only while that token is still the label's current one.
void forget_app_window(fw::App& app, const std::string& label, std::optional<std::uint64_t> token);

core::Status<HostError> hide_app_window(fw::App& app, const std::string& label);

// In one step on the main thread: when a window with the label is open, navigates it when a URL is
// given, then unminimises, shows and focuses it, and answers how that went (the first failure ends
// it); answers nothing when no such window is open.
std::optional<core::Status<HostError>> bring_back_if_open(fw::App& app, const std::string& label,
                                                          const std::optional<std::string>& url);

// Builds a shell window on the main thread and hands it the web-view jobs every shell window has.
core::Status<HostError> build_shell_window(fw::App& app, fw::WindowOptions options);

// Runs a window operation on the main thread; a window that does not exist is "unknown app".
core::Status<HostError> with_window(fw::App& app, const std::string& label,
                                    std::function<fw::Status(fw::Window&)> operation);

}  // namespace corvella::apphost
