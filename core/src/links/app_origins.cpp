/*
 * Decides which app, if any, an https address belongs to, and builds the address an app window
 * opens. Every slug lookup goes through app_slug_of_written_url, which requires the written text
 * and the parsed URL to agree on the host, so a spelling the parser would rewrite never passes.
 * app_open_url builds its address from parts and then runs it through that same lookup before
 * returning it.
 */
#include "links/app_origins.h"

#include "base/ascii.h"
#include "links/text_checks.h"

namespace corvella::core {
namespace {

// The written authority names the app, and the parser kept it as written: an https URL without
// user information or port whose host is that authority byte for byte.
std::optional<AppSlug> app_slug_of_written_url(std::string_view apps_domain, std::string_view text,
                                               const Url& url) {
  if (!is_link_text(text)) return std::nullopt;
  const auto authority = https_authority(text);
  if (!authority) return std::nullopt;
  auto slug = app_slug_of_host(apps_domain, *authority);
  // The slug comes from the written authority, then the parsed form must agree. An authority with
  // a port or user information, such as "a.d:8443", keeps those bytes, so it can never equal the
  // parsed host.
  if (!slug || url.scheme() != "https" || !url.username().empty() || !url.password().empty() ||
      url.port() || url.host() != *authority) {
    return std::nullopt;
  }
  return slug;
}

}  // namespace

std::optional<std::string_view> https_authority(std::string_view text) {
  constexpr std::string_view kPrefix = "https://";
  // Only the prefix is lower-cased for the comparison; the returned view keeps the original bytes
  // of the authority.
  if (text.size() < kPrefix.size() || ascii_lower(text.substr(0, kPrefix.size())) != kPrefix) {
    return std::nullopt;
  }
  const std::string_view rest = text.substr(kPrefix.size());
  return rest.substr(0, rest.find_first_of("/?#"));
}

std::optional<AppSlug> app_slug_of_host(std::string_view apps_domain, std::string_view host) {
  // The strict "<=" refuses a host equal to the domain itself, which would leave no label;
  // label_and_dot is therefore non-empty before back() is read.
  if (host.size() <= apps_domain.size() || !host.ends_with(apps_domain)) return std::nullopt;
  const std::string_view label_and_dot = host.substr(0, host.size() - apps_domain.size());
  // With domain "apps.test", the host "xapps.test" ends with it, but its remainder "x" lacks the
  // dot, so it is refused.
  if (label_and_dot.back() != '.') return std::nullopt;
  return parse_app_slug(label_and_dot.substr(0, label_and_dot.size() - 1));
}

std::optional<AppSlug> app_slug_of_url(std::string_view apps_domain, const ParsedLink& link) {
  return app_slug_of_written_url(apps_domain, link.text, link.url);
}

std::optional<AppSlug> app_slug_of_url(std::string_view apps_domain, std::string_view url_text) {
  // Refused anyway, and never worth a parse.
  if (url_text.size() > kMaxLinkBytes) return std::nullopt;
  const auto link = parse_link(url_text);
  return link ? app_slug_of_url(apps_domain, *link) : std::nullopt;
}

std::optional<AppSlug> app_slug_of_url(std::string_view apps_domain, const Url& url) {
  return app_slug_of_written_url(apps_domain, url.href(), url);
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
  text.append(slug.view()).append(".").append(apps_domain).append(checked_path);
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  // "from=shell" goes first and any "from" pair of the path is dropped, so the path
  // "/x?from=mail&a=1" ends with the query "from=shell&a=1".
  FormPairs pairs{{"from", "shell"}};
  for (auto& pair : url->query_pairs()) {
    if (pair.first != "from") pairs.push_back(std::move(pair));
  }
  url->set_query_pairs(pairs);
  // The path passed its check, yet the finished address is tested once more: it is what the
  // window loads, and it must stay on this app's origin.
  if (app_slug_of_url(apps_domain, *url) != slug) return std::nullopt;
  return url;
}

bool is_dev_page_url(std::string_view expected_host, bool local_server_allowed, const Url& url) {
  if (!url.username().empty() || !url.password().empty()) return false;
  if (url.scheme() == "https" && url.host() == expected_host && !url.port()) return true;
  if (!local_server_allowed || url.scheme() != "http") return false;
  // Only port 3000 on these two literal hosts counts; a URL without a port does not match.
  return (url.host() == "localhost" || url.host() == "127.0.0.1") && url.port() == 3000;
}

bool is_dev_page_url(std::string_view expected_host, bool local_server_allowed,
                     std::string_view text) {
  const auto url = parse_url(text);
  return url && is_dev_page_url(expected_host, local_server_allowed, *url);
}

}  // namespace corvella::core
