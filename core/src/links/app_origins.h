// Which origin an address is on (an app's, the maker's site, a local development server) and the
// address an app window opens. Rules that judge an address as it is written take its text or a
// ParsedLink; the others take the parsed URL. None of them logs or fails loudly: a refusal is
// false or an absent result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "apps/app_slug.h"
#include "links/parsed_link.h"
#include "url/url.h"

namespace corvella::core {

// The two host names of the host configuration. An app is served at
// "https://" + slug + "." + apps_domain; the maker's site at "https://" + site_domain.
struct ShellDomains {
  std::string_view apps_domain;
  std::string_view site_domain;
};

// "https://" (any letter case) then the authority: the text up to the first '/', '?' or '#'.
// Nothing without that prefix; the authority may be empty. The view points into `text`.
std::optional<std::string_view> https_authority(std::string_view text);

// The slug when the host is exactly slug + "." + apps_domain.
std::optional<AppSlug> app_slug_of_host(std::string_view apps_domain, std::string_view host);

// The app whose origin the link is on. Its text must be a link text (is_link_text) already in
// the form the URL parser writes (lower-case host, no port, no user information), so a page
// cannot pass for an app by writing the address in a form the parser would rewrite.
std::optional<AppSlug> app_slug_of_url(std::string_view apps_domain, const ParsedLink& link);
// The same for an address that arrives as text (a web view's current address): parsed once.
std::optional<AppSlug> app_slug_of_url(std::string_view apps_domain, std::string_view url_text);
// The same for a URL built or parsed before: judged as the parser writes it.
std::optional<AppSlug> app_slug_of_url(std::string_view apps_domain, const Url& url);

// The address an app window opens: the app's origin with the path ("/" when none is given) and
// a query that starts with from=shell followed by the path's own pairs less any "from". Nothing
// when the path is refused or the result would leave the app's origin.
std::optional<Url> app_open_url(std::string_view apps_domain, const AppSlug& slug,
                                std::optional<std::string_view> path);

// A page of the expected host over https without a port, or, when a local server is allowed,
// http://localhost:3000 or http://127.0.0.1:3000. Path, query and fragment never matter.
bool is_dev_page_url(std::string_view expected_host, bool local_server_allowed, const Url& url);
// The same for an address that arrives as text: false when it is not a URL.
bool is_dev_page_url(std::string_view expected_host, bool local_server_allowed,
                     std::string_view text);

}  // namespace corvella::core
