// The icon a pinned app gets: its own 192-pixel PNG from its origin, when it has a usable one.
#pragma once

#include <optional>
#include <string>

#include "apps/app_slug.h"
#include "host/host_config.h"

namespace corvella::apphost {

// Fetches "https://<slug>.<apps domain>/icon-192.png" and keeps it only when it is a PNG within
// the shortcut icon's size caps. Blocks: call it from a thread of its own.
std::optional<std::string> fetch_shortcut_icon(const HostConfig& config, const core::AppSlug& slug);

}  // namespace corvella::apphost
