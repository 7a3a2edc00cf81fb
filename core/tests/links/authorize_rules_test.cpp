/*
 * Tests the reading of an OAuth authorize request sent to the site and the building of the
 * callback address on the app's own origin. parse_authorize_request takes the domains, the app's
 * slug and the parsed URL, and returns either the request or an AuthorizeError. The tests compare
 * that error through its describe_authorize_error text. Further tests cover prompt=none, the shape
 * of a callback the app receives, single-valued query reads, the code written into a callback and
 * the user-app slug pattern.
 */
#include "links/authorize_rules.h"

#include <string>
#include <variant>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

constexpr ShellDomains kDomains{.apps_domain = "corvella.page", .site_domain = "corvella.app"};
// The redirect address percent-encoded as it stands in the query; it names the demo app's
// /auth/callback.
const std::string kCallback = "https%3A%2F%2Fdemo.corvella.page%2Fauth%2Fcallback";
// A complete request that the cases extend, reorder or replace part by part.
const std::string kGood = "response_type=code&client_id=demo&redirect_uri=" + kCallback +
                          "&scope=openid&state=st1&code_challenge=abc&code_challenge_method=S256";

AppSlug demo() { return *parse_app_slug("demo"); }

// Appends the query to the site's authorize endpoint; a second argument swaps in another base to
// test which endpoints are read.
std::variant<AuthorizeRequest, AuthorizeError> parse(const std::string& query,
                                                     const std::string& base =
                                                         "https://corvella.app/api/auth/oauth2/"
                                                         "authorize") {
  auto url = parse_url(base + "?" + query);
  EXPECT_TRUE(url) << query;
  return parse_authorize_request(kDomains, demo(), *url);
}

// Reduces a result to its error text, or "accepted", so a whole table of cases compares as
// strings.
std::string refusal(const std::string& query) {
  auto result = parse(query);
  if (auto* error = std::get_if<AuthorizeError>(&result)) return describe_authorize_error(*error);
  return "accepted";
}

TEST(AuthorizeRulesTest, AcceptsTheNineValues) {
  // An empty resource reads as absent, and the redirect address comes back decoded. The extra
  // prompt and the unknown other pair cause no refusal.
  auto result = parse(kGood + "&resource=&dpop_jkt=jkt&prompt=login&other=1");
  ASSERT_TRUE(std::holds_alternative<AuthorizeRequest>(result));
  auto& request = std::get<AuthorizeRequest>(result);
  EXPECT_EQ(request.redirect_uri, "https://demo.corvella.page/auth/callback");
  EXPECT_EQ(request.state, "st1");
  EXPECT_EQ(request.resource, std::nullopt);
  EXPECT_EQ(request.dpop_jkt, "jkt");
}

TEST(AuthorizeRulesTest, RefusalsInTheirOrder) {
  const std::string long_state(2049, 's');
  struct Case {
    std::string query;
    std::string text;
  };
  // A repeated key is reported before a missing one, and a missing one before a bad value, so the
  // first case names state rather than the bad response_type. An empty scope counts as missing. A
  // 2049-character state is refused as soon as its pair is read: placed first it gives BadValue,
  // but after kGood's own state the repeat is found first. Values are also refused when
  // response_type is not code, code_challenge_method is not exactly S256, client_id is not the
  // slug, or the redirect differs by a trailing slash or an upper-case host.
  const Case cases[] = {
      {"state=a&state=b&response_type=token", "Repeated(\"state\")"},
      {"response_type=token&redirect_uri=x", "Missing(\"client_id\")"},
      {"response_type=code&client_id=demo&redirect_uri=x&scope=&state=s", "Missing(\"scope\")"},
      {kGood + "&state=" + long_state, "Repeated(\"state\")"},
      {"state=" + long_state + "&" + kGood, "BadValue(\"state\")"},
      {"client_id=demo&response_type=token&redirect_uri=" + kCallback +
           "&scope=o&state=s&code_challenge=c&code_challenge_method=S256",
       "BadValue(\"response_type\")"},
      {"response_type=code&client_id=demo&redirect_uri=" + kCallback +
           "&scope=o&state=s&code_challenge=c&code_challenge_method=plain",
       "BadValue(\"code_challenge_method\")"},
      {"response_type=code&client_id=demo&redirect_uri=" + kCallback +
           "&scope=o&state=s&code_challenge=c&code_challenge_method=s256",
       "BadValue(\"code_challenge_method\")"},
      {"response_type=code&client_id=other&redirect_uri=" + kCallback +
           "&scope=o&state=s&code_challenge=c&code_challenge_method=S256",
       "WrongClient"},
      {"response_type=code&client_id=demo&redirect_uri=" + kCallback +
           "%2F&scope=o&state=s&code_challenge=c&code_challenge_method=S256",
       "WrongRedirect"},
      {"response_type=code&client_id=demo&redirect_uri=https%3A%2F%2FDemo.corvella.page%2Fauth%"
       "2Fcallback&scope=o&state=s&code_challenge=c&code_challenge_method=S256",
       "WrongRedirect"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.query), c.text) << c.query;
  // A resource of 2048 characters is still accepted.
  EXPECT_EQ(refusal(kGood + "&resource=" + std::string(2048, 'r')), "accepted");
}

// A trailing slash, a non-default port or the apps domain each make the address another endpoint.
TEST(AuthorizeRulesTest, OnlyTheAuthorizeEndpointIsRead) {
  for (const char* base : {"https://corvella.app/api/auth/oauth2/authorize/",
                           "https://corvella.app:8443/api/auth/oauth2/authorize",
                           "https://demo.corvella.page/api/auth/oauth2/authorize"}) {
    auto result = parse(kGood, base);
    ASSERT_TRUE(std::holds_alternative<AuthorizeError>(result)) << base;
    EXPECT_EQ(describe_authorize_error(std::get<AuthorizeError>(result)), "NotAuthorize");
  }
}

// The value is compared after percent-decoding, so %6Eone counts. The comparison is exact, so NONE
// or an encoded trailing space does not.
TEST(AuthorizeRulesTest, PromptNoneIsReadFromDecodedPairs) {
  auto prompt = [](const std::string& query) {
    return has_prompt_none(*parse_url("https://corvella.app/x?" + query));
  };
  EXPECT_TRUE(prompt("a=1&prompt=none"));
  EXPECT_TRUE(prompt("prompt=%6Eone&b=2"));
  EXPECT_FALSE(prompt("prompt=NONE"));
  EXPECT_FALSE(prompt("prompt=none%20"));
}

// A callback must be on the app's own host at exactly /auth/callback, carry a query even if it is
// empty, and have no fragment.
TEST(AuthorizeRulesTest, CallbackChecks) {
  auto check = [](const std::string& text) {
    return check_app_callback("corvella.page", demo(), *parse_url(text));
  };
  EXPECT_TRUE(check("https://demo.corvella.page/auth/callback?code=a&state=b"));
  EXPECT_TRUE(check("https://demo.corvella.page/auth/callback?"));
  EXPECT_FALSE(check("https://demo.corvella.page/auth/callback"));
  EXPECT_FALSE(check("https://demo.corvella.page/auth/callback/?code=a"));
  EXPECT_FALSE(check("https://demo.corvella.page/auth/callback?code=a#x"));
  EXPECT_FALSE(check("https://other.corvella.page/auth/callback?code=a"));
}

// single_query_value resumes from position and moves it past each match, so repeated calls walk
// the values in order. only_query_value gives nothing when the key occurs twice.
TEST(AuthorizeRulesTest, QueryValuesAreCountedOnce) {
  auto pairs = parse_form_urlencoded("code=1&state=s&code=2");
  std::size_t position = 0;
  EXPECT_EQ(single_query_value(pairs, position, "code"), "1");
  EXPECT_EQ(single_query_value(pairs, position, "code"), "2");
  EXPECT_EQ(single_query_value(pairs, position, "code"), std::nullopt);
  EXPECT_EQ(only_query_value(pairs, "code"), std::nullopt);
  EXPECT_EQ(only_query_value(pairs, "state"), "s");
}

TEST(AuthorizeRulesTest, CallbackIsBuiltFromTheShellsRecord) {
  auto request = std::get<AuthorizeRequest>(parse(kGood));
  // The code is percent-encoded into the query ahead of state, so ~ is written %7E.
  auto built = build_app_callback("corvella.page", demo(), request, "a~b.c-_9");
  ASSERT_TRUE(std::holds_alternative<Url>(built));
  EXPECT_EQ(std::get<Url>(built).href(),
            "https://demo.corvella.page/auth/callback?code=a%7Eb.c-_9&state=st1");
  // A code of 513 characters, one holding + or /, or an empty one is refused, while 512 characters
  // pass.
  for (const std::string& code :
       {std::string(513, 'c'), std::string("a+b"), std::string("a/b"), std::string()}) {
    auto refused = build_app_callback("corvella.page", demo(), request, code);
    ASSERT_TRUE(std::holds_alternative<AuthorizeError>(refused)) << code;
    EXPECT_EQ(describe_authorize_error(std::get<AuthorizeError>(refused)), "BadValue(\"code\")");
  }
  EXPECT_TRUE(std::holds_alternative<Url>(
      build_app_callback("corvella.page", demo(), request, std::string(512, 'c'))));
  // The login_required error goes back with the request's state and no code.
  EXPECT_EQ(login_required_callback("corvella.page", demo(), request)->href(),
            "https://demo.corvella.page/auth/callback?error=login_required&state=st1");
}

// The accepted form is u-, eight characters, a hyphen and twelve more. Parts of seven and thirteen
// characters fail, as does a named slug such as u-notes.
TEST(AuthorizeRulesTest, UserAppSlugs) {
  auto user = [](const char* text) { return is_user_app_slug(*parse_app_slug(text)); };
  EXPECT_TRUE(user("u-23456789-bcdfghjkmnpq"));
  EXPECT_FALSE(user("u-2345678-bcdfghjkmnpqr"));
  EXPECT_FALSE(user("u-23456789-bcdfghjkmnpa"));  // 'a' is not in the alphabet
  EXPECT_FALSE(user("u-notes"));
}

}  // namespace
}  // namespace corvella::core
