// The maker's site pages the launcher may open in the system browser.
#pragma once

#include <string_view>

#include "shell/host_config_types.h"

namespace corvella::core {

// "https://" + site domain + "/" + a name of 1 to 63 bytes: a-z or 0-9 first, then a-z, 0-9, '-'.
bool is_app_page_url(std::string_view site_domain, std::string_view text);

// The exact allow list: account pages on the direct channel only, the public pages, app pages.
bool is_openable_outside(std::string_view site_domain, StoreChannel channel, std::string_view text);

}  // namespace corvella::core
