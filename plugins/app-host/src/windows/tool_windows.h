// Tool windows: the maker's tools, pages of the maker's site, one window per tool. They get no
// bridge, no account script and no per-window state.
#pragma once

#include <optional>
#include <string>

#include "application/application.h"
#include "apps/app_slug.h"
#include "host/host_error.h"

namespace corvella::apphost {

// "https://" + site domain + "/" + slug.
std::string app_page_url(const std::string& site_domain, const core::AppSlug& slug);

core::Status<HostError> open_tool_window(fw::App& app, const core::AppSlug& slug,
                                         const std::optional<std::string>& name);

}  // namespace corvella::apphost
