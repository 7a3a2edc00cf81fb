// An app's 192-pixel icon, fetched from the app's own origin: the fixed icon path first, then the
// icon its web manifest lists. Every body is capped while it is read.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "application/application.h"
#include "apps/app_slug.h"
#include "base/result.h"

namespace corvella::apphost {

// The icon's PNG bytes, no icon (nothing), or the HTTP client's error text.
using IconOutcome = core::Result<std::optional<std::string>, std::string>;

// Starts the fetch and returns at once; `done` runs once, on a thread of the HTTP client or the
// async run time, never the main thread. No thread waits while the requests are out.
void fetch_app_icon(const fw::App& app, const core::AppSlug& slug,
                    std::function<void(IconOutcome)> done);

// The same for threads of their own that may wait (never the main thread or a run-time worker).
IconOutcome fetch_app_icon_and_wait(const fw::App& app, const core::AppSlug& slug);

}  // namespace corvella::apphost
