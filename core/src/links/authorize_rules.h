// Rules for the authorize requests that app pages send towards the site, and for the callback
// the shell builds for the app once the launcher has obtained a code. Pure functions of their
// inputs and the two domains; a refusal is a value the caller logs or answers.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "apps/app_slug.h"
#include "links/app_origins.h"
#include "url/url.h"

namespace corvella::core {

inline constexpr std::string_view kAuthorizePath = "/api/auth/oauth2/authorize";
inline constexpr std::string_view kAppCallbackPath = "/auth/callback";
inline constexpr std::size_t kAuthorizeValueMaxBytes = 2048;
inline constexpr std::size_t kAuthorizeCodeMaxBytes = 512;

// The nine keys of an authorize request, in the order they are read and checked.
inline constexpr std::array<std::string_view, 9> kAuthorizeKeys = {
    "response_type",         "client_id", "redirect_uri", "scope", "state", "code_challenge",
    "code_challenge_method", "resource",  "dpop_jkt"};

struct AuthorizeRequest {
  std::string response_type;
  std::string client_id;
  std::string redirect_uri;
  std::string scope;
  std::string state;
  std::string code_challenge;
  std::string code_challenge_method;
  std::optional<std::string> resource;
  std::optional<std::string> dpop_jkt;
  bool operator==(const AuthorizeRequest&) const = default;
};

struct AuthorizeError {
  enum class Kind { NotAuthorize, Missing, Repeated, BadValue, WrongClient, WrongRedirect };
  Kind kind;
  std::string key;  // for Missing, Repeated and BadValue
  bool operator==(const AuthorizeError&) const = default;
};

// "Missing(\"client_id\")", "WrongClient", ...: the text the refusal line prints.
std::string describe_authorize_error(const AuthorizeError& error);

// "https://" + slug + "." + apps domain + "/auth/callback".
std::string app_callback_url(std::string_view apps_domain, const AppSlug& slug);

// Reads and checks the nine values; a repeated or over-long value found while reading wins over
// a missing one, and a missing one over a wrong one.
std::variant<AuthorizeRequest, AuthorizeError> parse_authorize_request(const ShellDomains& domains,
                                                                       const AppSlug& slug,
                                                                       const Url& url);

// A query pair prompt=none (both decoded, exact).
bool has_prompt_none(const Url& url);

// The URL is on the app's own origin at "/auth/callback", with a query and without a fragment.
bool check_app_callback(std::string_view apps_domain, const AppSlug& slug, const Url& url);

// The value of the first pair with the key at or after `position`, which is left after that
// pair, so a second call finds a second occurrence.
std::optional<std::string> single_query_value(const FormPairs& pairs, std::size_t& position,
                                              std::string_view key);

// The value when the key occurs exactly once.
std::optional<std::string> only_query_value(const FormPairs& pairs, std::string_view key);

// The app's callback URL with code and the request's own state, built from the shell's record.
std::variant<Url, AuthorizeError> build_app_callback(std::string_view apps_domain,
                                                     const AppSlug& slug,
                                                     const AuthorizeRequest& request,
                                                     std::string_view code);

// The app's callback URL with error=login_required and the request's state; nothing when the
// callback URL does not parse.
std::optional<Url> login_required_callback(std::string_view apps_domain, const AppSlug& slug,
                                           const AuthorizeRequest& request);

// "u-" followed by groups of 8 and 12 symbols of the user-slug alphabet: made by a user, and
// signed in through the system browser rather than brokered.
bool is_user_app_slug(const AppSlug& slug);

}  // namespace corvella::core
