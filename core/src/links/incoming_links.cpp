#include "links/incoming_links.h"

#include <vector>

#include "base/ascii.h"
#include "links/text_checks.h"

namespace corvella::core {
namespace {

// "<slug>" or "<slug>/" as the whole path: one segment, optionally followed by an empty one.
std::optional<AppSlug> single_slug_segment(const Url& url) {
  if (url.has_opaque_path()) return std::nullopt;
  const std::vector<std::string> segments = url.path_segments();
  if (segments.empty() || segments.size() > 2) return std::nullopt;
  // "/a" gives one segment and "/a/" gives two with an empty last one; "/a/b" is refused here.
  if (segments.size() == 2 && !segments[1].empty()) return std::nullopt;
  return parse_app_slug(segments[0]);
}

std::optional<AppLink> resolve_app_origin_link(const AppSlug& slug, const Url& url) {
  std::string path = url.pathname();
  if (url.query()) path.append("?").append(*url.query());
  // The path is only tested by check_in_app_path; the text built here is kept, not the checker's
  // result.
  if (!check_in_app_path(path)) return std::nullopt;
  return AppLink{slug, std::move(path)};
}

std::optional<AppLink> resolve_site_page_link(const ShellDomains& domains, const ParsedLink& link) {
  // The site domain is compared as written, not as the parser rewrote it, so that a link
  // spelled with upper-case letters, an encoded name or user information does not qualify.
  const Url& url = link.url;
  if (https_authority(link.text) != domains.site_domain || url.host() != domains.site_domain) {
    return std::nullopt;
  }
  auto slug = single_slug_segment(url);
  if (!slug) return std::nullopt;
  std::string path = "/";
  if (url.query()) {
    std::string with_query = "/?" + *url.query();
    // A query that fails the in-app check is dropped, and the link still opens the app at "/".
    if (check_in_app_path(with_query)) path = std::move(with_query);
  }
  return AppLink{std::move(*slug), std::move(path)};
}

std::optional<AppLink> resolve_open_link(const Url& url) {
  if (url.host() != "open") return std::nullopt;
  auto slug = single_slug_segment(url);
  if (!slug) return std::nullopt;
  std::optional<std::string> path_value;
  for (auto& [name, value] : url.query_pairs()) {
    if (name != "path") continue;
    // Two paths would leave the choice to whichever reader comes next.
    if (path_value) return std::nullopt;
    path_value = std::move(value);
  }
  // Without a "path" pair, the app opens at its root.
  if (!path_value) return AppLink{std::move(*slug), "/"};
  auto path = check_in_app_path(*path_value);
  if (!path) return std::nullopt;
  return AppLink{std::move(*slug), std::move(*path)};
}

}  // namespace

bool is_shell_link_host(const ShellDomains& domains, std::string_view host) {
  const std::string lower = ascii_lower(host);
  if (lower == domains.site_domain) return true;
  const std::string_view apps = domains.apps_domain;
  // At least one character and a dot must come before the apps domain: with "apps.test",
  // "a.apps.test" passes, while ".apps.test" is one byte too short.
  return lower.size() >= apps.size() + 2 && lower.ends_with(apps) &&
         lower[lower.size() - apps.size() - 1] == '.';
}

bool is_browser_only_link(const ShellDomains& domains, const Url& url) {
  if (!url.host() || !is_shell_link_host(domains, *url.host())) return false;
  // "/auth" and "/share-target" are checked only on app hosts, not on the site domain, and the
  // path is compared in lower case.
  if (ascii_lower(*url.host()) != domains.site_domain) {
    const std::string path = ascii_lower(url.pathname());
    for (const std::string_view page : {"/auth", "/share-target"}) {
      // Matches a whole segment: "/auth/x" counts and "/authors" does not; here path is longer
      // than page, so the index names the character right after the prefix.
      if (path == page || (path.starts_with(page) && path[page.size()] == '/')) return true;
    }
  }
  for (const auto& [name, value] : url.query_pairs()) {
    if (name == "from" && value == "signin") return true;
  }
  return false;
}

std::optional<AppLink> resolve_app_link(const ShellDomains& domains, const ParsedLink& link) {
  const Url& url = link.url;
  if (!is_link_text(link.text) || !url.username().empty() || !url.password().empty() ||
      url.port()) {
    return std::nullopt;
  }
  if (url.scheme() == "https") {
    if (auto slug = app_slug_of_url(domains.apps_domain, link)) {
      return resolve_app_origin_link(*slug, url);
    }
    return resolve_site_page_link(domains, link);
  }
  if (url.scheme() == "corvella") return resolve_open_link(url);
  return std::nullopt;
}

}  // namespace corvella::core
