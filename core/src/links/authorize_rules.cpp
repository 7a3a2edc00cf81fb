/*
 * Checks the authorize request an app page sends to the site's authorize endpoint, and builds the
 * callback address the shell hands back to the app. parse_authorize_request reads the known keys
 * into one slot per entry of kAuthorizeKeys. It refuses repeated or oversized values first, then
 * missing required ones, then wrong fixed values, client or redirect. build_app_callback and
 * login_required_callback start from the app's computed callback address, not from the request's
 * redirect_uri, and carry the request's state back.
 */
#include "links/authorize_rules.h"

#include <algorithm>
#include <cstddef>

#include "base/ascii.h"
#include "links/text_checks.h"

namespace corvella::core {
namespace {

using Kind = AuthorizeError::Kind;
using Values = std::array<std::optional<std::string>, kAuthorizeKeys.size()>;

// The first seven entries of kAuthorizeKeys are required; the last two, resource and dpop_jkt, are
// optional.
constexpr std::size_t kRequiredKeys = 7;

std::optional<std::size_t> key_index(std::string_view key) {
  auto found = std::find(kAuthorizeKeys.begin(), kAuthorizeKeys.end(), key);
  if (found == kAuthorizeKeys.end()) return std::nullopt;
  return static_cast<std::size_t>(found - kAuthorizeKeys.begin());
}

bool is_authorize_endpoint(std::string_view site_domain, const Url& url) {
  return url.scheme() == "https" && url.host() == site_domain && !url.port() &&
         url.pathname() == kAuthorizePath;
}

// Unknown keys are skipped. A key seen twice is refused even when its first value was empty,
// because any present value fills the slot. A value longer than kAuthorizeValueMaxBytes stops the
// reading at that key.
std::optional<AuthorizeError> read_values(const Url& url, Values& values) {
  for (auto& [key, value] : url.query_pairs()) {
    auto index = key_index(key);
    if (!index) continue;
    if (values[*index]) return AuthorizeError{Kind::Repeated, key};
    if (value.size() > kAuthorizeValueMaxBytes) return AuthorizeError{Kind::BadValue, key};
    values[*index] = std::move(value);
  }
  return std::nullopt;
}

// An optional value given as an empty string counts as absent.
std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

bool is_code_byte(char c) {
  return is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// A code is 1 to kAuthorizeCodeMaxBytes bytes, drawn only from ASCII letters, digits and "-._~".
bool is_code_text(std::string_view code) {
  return !code.empty() && code.size() <= kAuthorizeCodeMaxBytes &&
         std::all_of(code.begin(), code.end(), is_code_byte);
}

}  // namespace

std::string describe_authorize_error(const AuthorizeError& error) {
  switch (error.kind) {
    case Kind::NotAuthorize:
      return "NotAuthorize";
    case Kind::Missing:
      return "Missing(\"" + error.key + "\")";
    case Kind::Repeated:
      return "Repeated(\"" + error.key + "\")";
    case Kind::BadValue:
      return "BadValue(\"" + error.key + "\")";
    case Kind::WrongClient:
      return "WrongClient";
    case Kind::WrongRedirect:
      return "WrongRedirect";
  }
  // Reached only for a kind value outside the enumerators, which then prints as NotAuthorize.
  return "NotAuthorize";
}

std::string app_callback_url(std::string_view apps_domain, const AppSlug& slug) {
  return "https://" + slug.text() + "." + std::string(apps_domain) + std::string(kAppCallbackPath);
}

std::variant<AuthorizeRequest, AuthorizeError> parse_authorize_request(const ShellDomains& domains,
                                                                       const AppSlug& slug,
                                                                       const Url& url) {
  if (!is_authorize_endpoint(domains.site_domain, url))
    return AuthorizeError{Kind::NotAuthorize, {}};
  Values values;
  if (auto refused = read_values(url, values)) return *refused;
  // Slots are checked in key order, so the first missing key is the one reported: with client_id
  // and state both absent, the error is Missing("client_id").
  for (std::size_t i = 0; i < kRequiredKeys; ++i) {
    if (!values[i] || values[i]->empty())
      return AuthorizeError{Kind::Missing, std::string(kAuthorizeKeys[i])};
  }
  AuthorizeRequest request{*values[0], *values[1],           *values[2],
                           *values[3], *values[4],           *values[5],
                           *values[6], non_empty(values[7]), non_empty(values[8])};
  if (request.response_type != "code") return AuthorizeError{Kind::BadValue, "response_type"};
  if (request.code_challenge_method != "S256")
    return AuthorizeError{Kind::BadValue, "code_challenge_method"};
  if (request.client_id != slug.text()) return AuthorizeError{Kind::WrongClient, {}};
  if (request.redirect_uri != app_callback_url(domains.apps_domain, slug))
    return AuthorizeError{Kind::WrongRedirect, {}};
  return request;
}

bool has_prompt_none(const Url& url) {
  auto pairs = url.query_pairs();
  return std::any_of(pairs.begin(), pairs.end(), [](const auto& pair) {
    return pair.first == "prompt" && pair.second == "none";
  });
}

bool check_app_callback(std::string_view apps_domain, const AppSlug& slug, const Url& url) {
  auto owner = app_slug_of_url(apps_domain, url);
  // The owner is found through app_slug_of_url, so the host-spelling, user-information and port
  // rules of the origin check apply here too.
  return owner && *owner == slug && url.pathname() == kAppCallbackPath && url.query() &&
         !url.fragment();
}

std::optional<std::string> single_query_value(const FormPairs& pairs, std::size_t& position,
                                              std::string_view key) {
  for (; position < pairs.size(); ++position) {
    // Post-increment returns this pair's value and moves position past it, so the next call
    // resumes just after the match.
    if (pairs[position].first == key) return pairs[position++].second;
  }
  return std::nullopt;
}

std::optional<std::string> only_query_value(const FormPairs& pairs, std::string_view key) {
  std::size_t position = 0;
  auto first = single_query_value(pairs, position, key);
  // An absent key and a key that occurs twice both yield nothing; the second search starts right
  // after the first hit.
  if (!first || single_query_value(pairs, position, key)) return std::nullopt;
  return first;
}

std::variant<Url, AuthorizeError> build_app_callback(std::string_view apps_domain,
                                                     const AppSlug& slug,
                                                     const AuthorizeRequest& request,
                                                     std::string_view code) {
  // The record is checked against the slug again here, independently of parse_authorize_request.
  if (request.client_id != slug.text()) return AuthorizeError{Kind::WrongClient, {}};
  if (!is_code_text(code)) return AuthorizeError{Kind::BadValue, "code"};
  auto url = parse_url(app_callback_url(apps_domain, slug));
  if (!url) return AuthorizeError{Kind::WrongRedirect, {}};
  url->append_query_pair("code", code);
  url->append_query_pair("state", request.state);
  return *url;
}

std::optional<Url> login_required_callback(std::string_view apps_domain, const AppSlug& slug,
                                           const AuthorizeRequest& request) {
  auto url = parse_url(app_callback_url(apps_domain, slug));
  if (!url) return std::nullopt;
  url->append_query_pair("error", "login_required");
  url->append_query_pair("state", request.state);
  return url;
}

bool is_user_app_slug(const AppSlug& slug) {
  std::string_view text = slug.view();
  // Length 23 is "u-" plus 8 symbols, a dash at index 10, then 12 symbols; each group must also
  // pass is_user_slug_part.
  if (text.size() != 2 + 8 + 1 + 12 || !text.starts_with("u-") || text[10] != '-') return false;
  return is_user_slug_part(text.substr(2, 8)) && is_user_slug_part(text.substr(11, 12));
}

}  // namespace corvella::core
