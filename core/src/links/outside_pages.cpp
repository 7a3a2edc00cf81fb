/*
 * Decides whether a URL text may open in the system browser, by exact comparison with fixed pages
 * on the site's https origin or by the shape of one lowercase name right under it. The account
 * pages are answered first, so their channel rule cannot be passed by another rule.
 */
#include "links/outside_pages.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii.h"

namespace corvella::core {
namespace {

constexpr std::array<std::string_view, 6> kAccountPages = {"/account",       "/account/profile",
                                                           "/account/usage", "/account/invoices",
                                                           "/account/files", "/account/builder"};
constexpr std::array<std::string_view, 3> kPublicPages = {"/terms", "/privacy",
                                                          "/privacy/health-data"};

bool is_name_byte(char c) { return is_ascii_lower_alphanumeric(c) || c == '-'; }

template <std::size_t N>
bool is_listed(const std::string& origin, const std::array<std::string_view, N>& pages,
               std::string_view text) {
  return std::any_of(pages.begin(), pages.end(),
                     [&](std::string_view page) { return text == origin + std::string(page); });
}

}  // namespace

bool is_app_page_url(std::string_view site_domain, std::string_view text) {
  std::string prefix = "https://" + std::string(site_domain) + "/";
  if (!text.starts_with(prefix)) return false;
  std::string_view name = text.substr(prefix.size());
  if (name.empty() || name.size() > 63 || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), is_name_byte);
}

bool is_openable_outside(std::string_view site_domain, StoreChannel channel,
                         std::string_view text) {
  std::string origin = "https://" + std::string(site_domain);
  if (is_listed(origin, kAccountPages, text)) return channel == StoreChannel::kDirect;
  return is_listed(origin, kPublicPages, text) || is_app_page_url(site_domain, text);
}

}  // namespace corvella::core
