// Keeps the launcher window on the embedded-asset origin while a downloaded bundle is booted, so
// that a bundle's page cannot take the launcher's command rights elsewhere.
#pragma once

#include <string>

#include "url/url.h"

namespace corvella::apphost {

// The component's navigation hook: while a downloaded bundle is booted the launcher window
// stays on the embedded-asset origin and about:blank.
bool guard_launcher_navigation(const std::string& label, const std::string& url);

// Whether the URL is on the embedded-asset origin, in either of its spellings, with no user,
// password or port.
bool on_embedded_asset_origin(const core::Url& url);

}  // namespace corvella::apphost
