// The navigation and new-window handlers of app and tool windows: an app window stays on its own
// origin and a tool window on the maker's site; sign-in requests go to the brokered sign-in and
// what may leave the shell goes to the system browser. A page never opens a second window.
#pragma once

#include <string>

#include "application/application.h"
#include "apps/app_slug.h"
#include "url/url.h"

namespace corvella::apphost {

// Each answers whether the web view may go on to the URL. Main thread.
bool route_app_navigation(const fw::App& app, const core::AppSlug& slug, const std::string& url);
bool route_tool_navigation(const fw::App& app, const std::string& url);

// A page's request for a new window: an own page opens in place, the rest as a navigation would
// go, and no window is created. Main thread.
void route_app_new_window(const fw::App& app, const core::AppSlug& slug, const std::string& url);
void open_tool_new_window_in_browser(const fw::App& app, const std::string& url);

// Sets the two handlers on the options of an app or a tool window.
void set_app_window_policies(const fw::App& app, const core::AppSlug& slug,
                             fw::WindowOptions& options);
void set_tool_window_policies(const fw::App& app, fw::WindowOptions& options);

// Hands an https URL to the desktop's browser, unless this build holds store pages back; any
// other scheme is dropped silently. Returns at once; a failing opener prints one line.
void open_in_system_browser(const fw::App& app, const core::Url& url);

// Starts the brokered sign-in for the authorize request on the async run time; nothing waits.
void spawn_app_sign_in(const fw::App& app, const core::AppSlug& slug, core::Url authorize_url);

}  // namespace corvella::apphost
