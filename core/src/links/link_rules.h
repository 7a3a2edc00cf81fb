// Rules that judge links and paths from their text alone: which in-app paths an app window may
// open, which incoming links open an app, which links belong in the system browser, how an app
// window's page address is built, and the analytics hand-off parameter "_cv". None of them logs
// or fails loudly: a refusal is false or an absent result and the caller decides what follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/app_slug.h"
#include "url/url.h"

namespace corvella::core {

// The two host names of the host configuration. An app is served at
// "https://" + slug + "." + apps_domain; the maker's site at "https://" + site_domain.
struct ShellDomains {
  std::string_view apps_domain;
  std::string_view site_domain;
};

// True when the text holds a character that no link or path may carry: a C0 or C1 control, a
// Unicode white-space character or a backslash. Text that is not UTF-8 counts as holding one,
// since its characters cannot be told.
bool has_refused_char(std::string_view text);

// Character classes; each is true when every byte is in the class, so the empty text passes.
// 2-9 and a-z without a, e, i, l, o, u: the groups of a user-made app's slug.
bool is_user_slug_part(std::string_view text);
// A-Z, a-z, 0-9 and + - . / = _ ~: access tokens and proofs.
bool is_token_text(std::string_view text);
// A-Z, a-z, 0-9, - and _: hand-off ids, bridge request ids, session ids.
bool is_plain_id(std::string_view text);

// A path with optional query and fragment that an app window may open on its own origin: 1 to
// 1024 bytes, starting with one '/', no refused character, and no path segment that is a dot
// segment or hides '/', '\' or NUL behind percent-encoding. Gives the whole text back unchanged.
std::optional<std::string> check_in_app_path(std::string_view text);

// "https://" (any letter case) then the authority: the text up to the first '/', '?' or '#'.
// Nothing without that prefix; the authority may be empty. The view points into `text`.
std::optional<std::string_view> https_authority(std::string_view text);

// The slug when the host is exactly slug + "." + apps_domain.
std::optional<AppSlug> app_slug_of_host(std::string_view apps_domain, std::string_view host);

// The app whose origin the URL text is on. The text must already be in the form the URL parser
// writes (lower-case host, no port, no user information), so a page cannot pass for an app by
// writing the address in a form the parser would rewrite.
std::optional<AppSlug> app_slug_of_url(std::string_view apps_domain, std::string_view url_text);

// The analytics hand-off token "v1.<distinct id>.<session id>.<consent>": both ids 8 to 64
// bytes of is_plain_id, consent "0" or "1". The views point into the parsed text.
struct HandoffToken {
  std::string_view distinct_id;
  std::string_view session_id;
  std::string_view consent;
};

std::optional<HandoffToken> parse_handoff_token(std::string_view text);

// The token the launcher last gave and when the shell received it (wall-clock ms since 1970).
struct HandoffValue {
  std::string token;
  std::uint64_t received_ms = 0;

  bool operator==(const HandoffValue&) const = default;
};

// A copy of the text with its time, when the text is a hand-off token.
std::optional<HandoffValue> parse_handoff_value(std::string_view text, std::uint64_t received_ms);

// After this age the session id is no longer passed on.
inline constexpr std::uint64_t kHandoffMaxAgeMs = 1'800'000;

// The page URL with the pair "_cv" appended to its query, carrying the held token; the session
// id is left empty once the token is kHandoffMaxAgeMs old. Unchanged for user-made apps, without
// a held value (pass none when its lock is poisoned), when the held text is no token, and when
// the URL already has a "_cv" pair.
Url add_handoff_param(const std::optional<HandoffValue>& handoff, const AppSlug& slug, Url url,
                      std::uint64_t now_ms);

// The site domain itself, or any host under the apps domain (letter case ignored).
bool is_shell_link_host(const ShellDomains& domains, std::string_view host);

// Links of the shell's own domains that belong in the system browser rather than in a shell
// window: an app host's /auth and /share-target pages, and any page reached with from=signin.
bool is_browser_only_link(const ShellDomains& domains, const Url& url);

// An app and the in-app path (passing check_in_app_path) that an incoming link stands for.
struct AppLink {
  AppSlug slug;
  std::string path;

  bool operator==(const AppLink&) const = default;
};

// Three forms resolve: a page on an app's origin; the site page "https://<site>/<slug>"; and
// "corvella://open/<slug>" with an optional "path" query pair. Everything else gives nothing.
std::optional<AppLink> resolve_app_link(const ShellDomains& domains, std::string_view text);

// The address an app window opens: the app's origin with the path ("/" when none is given) and
// a query that starts with from=shell followed by the path's own pairs less any "from". Nothing
// when the path is refused or the result would leave the app's origin.
std::optional<Url> app_open_url(std::string_view apps_domain, const AppSlug& slug,
                                std::optional<std::string_view> path);

// A page of the expected host over https without a port, or, when a local server is allowed,
// http://localhost:3000 or http://127.0.0.1:3000. Path, query and fragment never matter.
bool is_dev_page_url(std::string_view expected_host, bool local_server_allowed,
                     std::string_view text);

}  // namespace corvella::core

namespace corvella::core {

// The in-app path without any "_cv" query pair (and without empty pieces); a query left empty
// loses its "?". The fragment stays as it was.
std::string strip_handoff_param(std::string_view path);

}  // namespace corvella::core
