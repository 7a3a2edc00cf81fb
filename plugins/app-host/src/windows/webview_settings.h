// The one recipe for dressing shell windows: what the launcher, app and tool windows share, and
// what app and tool windows have besides.
#pragma once

#include <string>

#include "application/application.h"
#include "base/result.h"
#include "host/host_error.h"
#include "links/navigation_rules.h"

namespace corvella::apphost {

core::Result<std::string, HostError> shell_user_agent(const fw::App& app);

// Every shell window: the shell's user agent, the style sheet that keeps the page's overscroll
// behaviour, and the watch that records an ended web process. Fails only when the user agent
// cannot be made; everything else is set by then.
core::Status<HostError> dress_shell_window(const fw::App& app, fw::WindowOptions& options);

// App and tool windows besides: the minimum size, media settings, and downloads of the window's
// own origin (recorded for the download handler).
core::Status<HostError> dress_page_window(const fw::App& app, fw::WindowOptions& options,
                                          const core::WindowOwner& owner);

}  // namespace corvella::apphost
