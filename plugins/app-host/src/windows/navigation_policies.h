// The navigation and new-window handlers of app and tool windows: an app window stays on its own
// origin and a tool window on the maker's site; sign-in requests go to the brokered sign-in and
// what may leave the shell goes to the system browser, on the person's own activation. These
// classes are about where the window goes: a frame inside the page never leaves the window. A
// page never opens a second window.
#pragma once

#include <string>

#include "application/application.h"
#include "apps/app_slug.h"
#include "url/url.h"

namespace corvella::apphost {

// Each answers whether the web view may go on. Main thread.
bool route_app_navigation(const fw::App& app, const core::AppSlug& slug,
                          const fw::NavigationRequest& request);
bool route_tool_navigation(const fw::App& app, const std::string& label,
                           const fw::NavigationRequest& request);

// Where the window's main frame goes, by the window's classes: also for a main-frame load the
// window's fence stopped. Answers whether the main frame may go on. Main thread.
bool route_app_main_frame(const fw::App& app, const core::AppSlug& slug, const std::string& url);
bool route_tool_main_frame(const fw::App& app, const std::string& label, const std::string& url);

// A page's request for a new window: an own page opens in place, the rest as a navigation of the
// main frame would go, and no window is created. Main thread.
void route_app_new_window(const fw::App& app, const core::AppSlug& slug, const std::string& url);
void open_tool_new_window_in_browser(const fw::App& app, const std::string& label,
                                     const std::string& url);

// Sets the handlers and the main-frame fence on the options of an app or a tool window.
void set_app_window_policies(const fw::App& app, const core::AppSlug& slug,
                             fw::WindowOptions& options);
void set_tool_window_policies(const fw::App& app, fw::WindowOptions& options);

// Hands an https URL that the window labelled `label` asked for to the desktop's browser, on the
// person's activation of that window, unless this build holds store pages back; any other scheme
// and a request without activation are dropped silently. Returns at once; a failing opener
// prints one line. Main thread.
void open_in_system_browser(const fw::App& app, const std::string& label, const core::Url& url);

// Takes the person's activation of the labelled window for a step out of it (see
// core::UserActivation); false when the window is gone or the person did not ask. Any thread.
bool take_window_activation(const fw::App& app, const std::string& label);

// Starts the brokered sign-in for the authorize request on the async run time; nothing waits.
void spawn_app_sign_in(const fw::App& app, const core::AppSlug& slug, core::Url authorize_url);

}  // namespace corvella::apphost
