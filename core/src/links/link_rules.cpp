/*
 * Decides from text alone which in-app paths, incoming links and window addresses the shell
 * accepts, builds an app window's address, and adds or strips the "_cv" hand-off pair. Most entry
 * points first bound the length and reject refused characters, then parse with parse_url and
 * compare the parsed form with the text as written, so a host spelled in a form the parser would
 * rewrite fails. check_in_app_path is the shared gate for paths: every path resolve_app_link
 * returns and every path app_open_url builds on passes it. The hand-off token is re-parsed from
 * the held text each time it is added, so only text that still parses is passed on.
 */
#include "links/link_rules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "base/text_rules.h"

namespace corvella::core {
namespace {

// app_open_url re-tests its finished address with app_slug_of_url, which refuses anything over
// kMaxLinkBytes, so the path limit sits below that one.
constexpr std::size_t kMaxInAppPathBytes = 1024;
constexpr std::size_t kMaxLinkBytes = 2048;
constexpr std::string_view kHandoffParam = "_cv";

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

template <class InClass>
bool all_bytes(std::string_view text, InClass in_class) {
  return std::all_of(text.begin(), text.end(), in_class);
}

// One piece of an in-app path between two '/'. Servers decode the path once before they resolve
// it, so what is hidden behind a percent sign counts as what it decodes to.
bool is_safe_path_piece(std::string_view piece) {
  // Lowering first lets "%2F" and "%2f" be caught alike.
  std::string lower = ascii_lower(piece);
  for (const std::string_view hidden : {"%2f", "%5c", "%00"}) {
    if (lower.find(hidden) != std::string::npos) return false;
  }
  // Only "%2e" is decoded here, because dot segments are the only decoded form judged below.
  std::string decoded_dots;
  for (std::size_t i = 0; i < lower.size();) {
    if (lower.compare(i, 3, "%2e") == 0) {
      decoded_dots.push_back('.');
      i += 3;
    } else {
      decoded_dots.push_back(lower[i]);
      ++i;
    }
  }
  // "%2E%2e" lowers to "%2e%2e" and decodes to "..", so it is refused; "%2e%2ex" decodes to "..x"
  // and passes.
  return decoded_dots != "." && decoded_dots != "..";
}

// "<slug>" or "<slug>/" as the whole path: one segment, optionally followed by an empty one.
std::optional<AppSlug> single_slug_segment(const Url& url) {
  // A URL with an opaque path has no '/'-separated segments to read a slug from.
  if (url.has_opaque_path()) return std::nullopt;
  const std::vector<std::string> segments = url.path_segments();
  // "/notes" gives ["notes"] and "/notes/" gives ["notes", ""]; "/notes/x" has a non-empty second
  // segment and is refused below.
  if (segments.empty() || segments.size() > 2) return std::nullopt;
  if (segments.size() == 2 && !segments[1].empty()) return std::nullopt;
  return parse_app_slug(segments[0]);
}

std::optional<AppLink> resolve_app_origin_link(const AppSlug& slug, const Url& url) {
  // The pathname and query are kept, and any fragment is dropped before the check.
  std::string path = url.pathname();
  if (url.query()) path.append("?").append(*url.query());
  if (!check_in_app_path(path)) return std::nullopt;
  return AppLink{slug, std::move(path)};
}

std::optional<AppLink> resolve_site_page_link(const ShellDomains& domains, std::string_view text,
                                              const Url& url) {
  // The site domain is compared as written, not as the parser rewrote it, so that a link
  // spelled with upper-case letters, an encoded name or user information does not qualify.
  if (text.size() < 8) return std::nullopt;
  const std::string_view after_scheme = text.substr(8);
  const std::string_view authority = after_scheme.substr(0, after_scheme.find_first_of("/?#"));
  // Both must match: "<site>:443" or "u@<site>" differs in the written authority even where the
  // parsed host would still equal the site.
  if (authority != domains.site_domain || url.host() != domains.site_domain) return std::nullopt;
  auto slug = single_slug_segment(url);
  if (!slug) return std::nullopt;
  // A query that fails check_in_app_path is dropped rather than refusing the link, so the app
  // still opens at "/".
  std::string path = "/";
  if (url.query()) {
    std::string with_query = "/?" + *url.query();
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
  if (!path_value) return AppLink{std::move(*slug), "/"};
  // The pair's value is the decoded query value, judged like any other in-app path.
  auto path = check_in_app_path(*path_value);
  if (!path) return std::nullopt;
  return AppLink{std::move(*slug), std::move(*path)};
}

}  // namespace

bool has_refused_char(std::string_view text) {
  const auto scalars = decode_utf8(text);
  // Text that does not decode as UTF-8 counts as holding a refused character.
  if (!scalars) return true;
  return std::any_of(scalars->begin(), scalars->end(), [](char32_t c) {
    return c == U'\\' || is_control_char(c) || is_white_space(c);
  });
}

bool is_user_slug_part(std::string_view text) {
  return all_bytes(text, [](char c) {
    // "k7mq" passes; "ab" fails on 'a', and '0', '1' and upper-case letters fail too.
    if (c >= '2' && c <= '9') return true;
    if (c < 'a' || c > 'z') return false;
    return std::string_view("aeilou").find(c) == std::string_view::npos;
  });
}

bool is_token_text(std::string_view text) {
  return all_bytes(text, [](char c) {
    return is_ascii_alnum(c) || std::string_view("+-./=_~").find(c) != std::string_view::npos;
  });
}

bool is_plain_id(std::string_view text) {
  return all_bytes(text, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

std::optional<std::string> check_in_app_path(std::string_view text) {
  if (text.empty() || text.size() > kMaxInAppPathBytes) return std::nullopt;
  // "//x" and "/\x" would both be read as a host rather than a path on this origin.
  if (text.front() != '/' || text.starts_with("//") || text.starts_with("/\\")) {
    return std::nullopt;
  }
  if (has_refused_char(text)) return std::nullopt;
  // Only the part before '?' and '#' is split into pieces; the query and fragment are not judged
  // for dot segments.
  std::string_view path_part = text.substr(0, text.find('?'));
  path_part = path_part.substr(0, path_part.find('#'));
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path_part.find('/', start);
    // When no slash is left, slash - start wraps and substr takes the rest; "/a/.." gives the
    // pieces "", "a" and "..", and the last is refused.
    if (!is_safe_path_piece(path_part.substr(start, slash - start))) return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::string(text);
}

std::optional<std::string_view> https_authority(std::string_view text) {
  constexpr std::string_view kPrefix = "https://";
  // The prefix is compared in any letter case, but the authority is returned exactly as written.
  if (text.size() < kPrefix.size() || ascii_lower(text.substr(0, kPrefix.size())) != kPrefix) {
    return std::nullopt;
  }
  const std::string_view rest = text.substr(kPrefix.size());
  return rest.substr(0, rest.find_first_of("/?#"));
}

std::optional<AppSlug> app_slug_of_host(std::string_view apps_domain, std::string_view host) {
  // The host must be longer than apps_domain, so label_and_dot below is never empty.
  if (host.size() <= apps_domain.size() || !host.ends_with(apps_domain)) return std::nullopt;
  const std::string_view label_and_dot = host.substr(0, host.size() - apps_domain.size());
  // With apps_domain "apps.x", "notes.apps.x" leaves "notes." and yields "notes"; "xapps.x" ends
  // in "apps.x" without the dot and is refused.
  if (label_and_dot.back() != '.') return std::nullopt;
  return parse_app_slug(label_and_dot.substr(0, label_and_dot.size() - 1));
}

std::optional<AppSlug> app_slug_of_url(std::string_view apps_domain, std::string_view url_text) {
  if (url_text.size() > kMaxLinkBytes || has_refused_char(url_text)) return std::nullopt;
  const auto authority = https_authority(url_text);
  if (!authority) return std::nullopt;
  auto slug = app_slug_of_host(apps_domain, *authority);
  if (!slug) return std::nullopt;
  // The parsed host must equal the written authority, so upper-case letters, percent-encoding or
  // user information in the text make the two differ.
  const auto url = parse_url(url_text);
  if (!url || url->scheme() != "https" || !url->username().empty() || !url->password().empty() ||
      url->port() || url->host() != *authority) {
    return std::nullopt;
  }
  return slug;
}

std::optional<HandoffToken> parse_handoff_token(std::string_view text) {
  std::array<std::string_view, 4> pieces;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    // A fifth piece is refused before it is stored, so "v1.a.b.c.d" gives nothing and the array is
    // never overrun.
    if (count == pieces.size()) return std::nullopt;
    const std::size_t dot = text.find('.', start);
    pieces[count++] = text.substr(start, dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != pieces.size() || pieces[0] != "v1") return std::nullopt;
  for (const std::string_view id : {pieces[1], pieces[2]}) {
    if (id.size() < 8 || id.size() > 64 || !is_plain_id(id)) return std::nullopt;
  }
  if (pieces[3] != "0" && pieces[3] != "1") return std::nullopt;
  return HandoffToken{pieces[1], pieces[2], pieces[3]};
}

std::optional<HandoffValue> parse_handoff_value(std::string_view text, std::uint64_t received_ms) {
  // The token is only validated here; the whole text is stored so add_handoff_param can parse it
  // again later.
  if (!parse_handoff_token(text)) return std::nullopt;
  return HandoffValue{std::string(text), received_ms};
}

Url add_handoff_param(const std::optional<HandoffValue>& handoff, const AppSlug& slug, Url url,
                      std::uint64_t now_ms) {
  // A "_cv" pair already in the URL is kept and no second one is added.
  if (slug.is_user_made() || !handoff) return url;
  for (const auto& [name, value] : url.query_pairs()) {
    if (name == kHandoffParam) return url;
  }
  const auto token = parse_handoff_token(handoff->token);
  if (!token) return url;
  // A clock that has moved back behind received_ms counts as age 0.
  const std::uint64_t age = now_ms > handoff->received_ms ? now_ms - handoff->received_ms : 0;
  // 1'800'000 ms is 30 minutes; after that the value sent is "v1.<distinct id>..<consent>", with
  // an empty session id.
  const std::string_view session_id = age < kHandoffMaxAgeMs ? token->session_id : "";
  std::string value = "v1.";
  value.append(token->distinct_id).append(".").append(session_id).append(".");
  value.append(token->consent);
  url.append_query_pair(kHandoffParam, value);
  return url;
}

bool is_shell_link_host(const ShellDomains& domains, std::string_view host) {
  // At least two bytes beyond the apps domain guarantee one label byte and its dot; unlike
  // app_slug_of_host, "y.x.<apps>" with several labels also counts.
  const std::string lower = ascii_lower(host);
  if (lower == domains.site_domain) return true;
  const std::string_view apps = domains.apps_domain;
  return lower.size() >= apps.size() + 2 && lower.ends_with(apps) &&
         lower[lower.size() - apps.size() - 1] == '.';
}

bool is_browser_only_link(const ShellDomains& domains, const Url& url) {
  if (!url.host() || !is_shell_link_host(domains, *url.host())) return false;
  // /auth and /share-target go to the browser only on app hosts, never on the site domain.
  if (ascii_lower(*url.host()) != domains.site_domain) {
    const std::string path = ascii_lower(url.pathname());
    for (const std::string_view page : {"/auth", "/share-target"}) {
      // The lowered path matches "/AUTH" and "/auth/x", but not "/authors".
      if (path == page || (path.starts_with(page) && path[page.size()] == '/')) return true;
    }
  }
  // from=signin sends a page out on the site and on app hosts alike.
  for (const auto& [name, value] : url.query_pairs()) {
    if (name == "from" && value == "signin") return true;
  }
  return false;
}

std::optional<AppLink> resolve_app_link(const ShellDomains& domains, std::string_view text) {
  if (text.size() > kMaxLinkBytes || has_refused_char(text)) return std::nullopt;
  const auto url = parse_url(text);
  if (!url || !url->username().empty() || !url->password().empty() || url->port()) {
    return std::nullopt;
  }
  if (url->scheme() == "https") {
    // app_slug_of_url adds its stricter as-written checks; a link that is not on an app origin is
    // tried as a site page.
    if (auto slug = app_slug_of_url(domains.apps_domain, text)) {
      return resolve_app_origin_link(*slug, *url);
    }
    return resolve_site_page_link(domains, text, *url);
  }
  if (url->scheme() == "corvella") return resolve_open_link(*url);
  return std::nullopt;
}

std::optional<Url> app_open_url(std::string_view apps_domain, const AppSlug& slug,
                                std::optional<std::string_view> path) {
  std::string checked_path = "/";
  if (path) {
    auto accepted = check_in_app_path(*path);
    if (!accepted) return std::nullopt;
    checked_path = std::move(*accepted);
  }
  std::string text = "https://";
  // The slug and apps_domain are joined with the checked path, which always starts with '/'.
  text.append(slug.view()).append(".").append(apps_domain).append(checked_path);
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  // For the path "/x?from=a&b=1" the query becomes "from=shell&b=1": from=shell comes first and
  // any "from" of the path's own is dropped.
  FormPairs pairs{{"from", "shell"}};
  for (auto& pair : url->query_pairs()) {
    if (pair.first != "from") pairs.push_back(std::move(pair));
  }
  url->set_query_pairs(pairs);
  // The path passed its check, yet the finished address is tested once more: it is what the
  // window loads, and it must stay on this app's origin.
  if (app_slug_of_url(apps_domain, url->href()) != slug) return std::nullopt;
  return url;
}

bool is_dev_page_url(std::string_view expected_host, bool local_server_allowed,
                     std::string_view text) {
  const auto url = parse_url(text);
  if (!url || !url->username().empty() || !url->password().empty()) return false;
  // An https page with an explicit port is refused; only the local server may use one, and then it
  // must be 3000.
  if (url->scheme() == "https" && url->host() == expected_host && !url->port()) return true;
  if (!local_server_allowed || url->scheme() != "http") return false;
  return (url->host() == "localhost" || url->host() == "127.0.0.1") && url->port() == 3000;
}

}  // namespace corvella::core

namespace corvella::core {

std::string strip_handoff_param(std::string_view path) {
  auto hash = path.find('#');
  std::string_view before_fragment = path.substr(0, hash);
  auto question = before_fragment.find('?');
  // Without a '?' before any '#', the path comes back unchanged, fragment included; a '?' inside
  // the fragment is never taken for a query.
  if (question == std::string_view::npos) return std::string(path);
  std::string kept;
  std::string_view query = before_fragment.substr(question + 1);
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    // "/p?a=1&&_cv=x&b#f" becomes "/p?a=1&b#f": the empty piece and the "_cv" pair are dropped,
    // and the others keep their order.
    if (!piece.empty() && piece.substr(0, piece.find('=')) != "_cv") {
      if (!kept.empty()) kept += '&';
      kept.append(piece);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  std::string result(before_fragment.substr(0, question));
  if (!kept.empty()) result += "?" + kept;
  if (hash != std::string_view::npos) result += path.substr(hash);
  return result;
}

}  // namespace corvella::core
