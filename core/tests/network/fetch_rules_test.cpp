#include "network/fetch_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace corvella::core {
namespace {

const TrustedOrigins kTrusted{{"https://corvella.app", "https://api.corvella.app",
                               "https://dev.corvella.app", "https://api.dev.corvella.app"}};

Url url_of(std::string_view text) {
  auto url = parse_url(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url{});
}

TEST(FetchRulesTest, TrustsExactlyTheFourOriginsWithTheirDefaultPort) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://corvella.app/", true},
      {"https://corvella.app:443/sign-in-methods", true},
      {"https://CORVELLA.app/a?b#c", true},
      {"https://user:secret@api.corvella.app/v1", true},
      {"https://api.dev.corvella.app/api/shell/authorize", true},
      {"https://dev.corvella.app", true},
      {"http://corvella.app/", false},
      {"https://corvella.app:8443/", false},
      {"https://corvella.app./", false},
      {"https://evil.corvella.app/", false},
      {"https://corvella.app.evil.example/", false},
      {"wss://corvella.app/", false},
      {"blob:https://corvella.app/0f6e2a4c", false},
      {"corvella://corvella.app/", false},
      {"https://corvella.app\\@evil.example/", true},  // the backslash ends the host
      {"https://evil.example\\@corvella.app/", false},
  };
  for (const auto& [text, trusted] : cases) {
    EXPECT_EQ(is_trusted_origin(url_of(text), kTrusted), trusted) << text;
  }
}

TEST(FetchRulesTest, FetchesNoAddressThatCarriesUserInformation) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://corvella.app/v1/apps", true},
      {"https://api.corvella.app/a?user=x@y#p:q@r", true},
      {"https://@corvella.app/", true},  // an empty user information is no user information
      {"https://user:secret@api.corvella.app/v1", false},
      {"https://user@corvella.app/", false},
      {"https://:secret@corvella.app/", false},
      {"https://user:@corvella.app/", false},
      {"https://us%40er:p%3Aw@dev.corvella.app/", false},
      {"https://user:secret@evil.example/", false},
      {"http://corvella.app/", false},
  };
  for (const auto& [text, fetchable] : cases) {
    EXPECT_EQ(is_fetchable_url(url_of(text), kTrusted), fetchable) << text;
  }
}

TEST(FetchRulesTest, TimeLimitFollowsPathAndRawBody) {
  struct Case {
    std::string_view url;
    std::optional<std::string> body;
    unsigned seconds;
  };
  const Case cases[] = {
      {"https://corvella.app/api/auth/oauth2/token", "grant_type=refresh_token&refresh_token=r",
       12},
      {"https://corvella.app/api/auth/oauth2/token", "client_id=c&grant_type=refresh_token", 12},
      {"https://corvella.app/oauth2/token", "grant_type=refresh_token", 12},
      {"https://corvella.app/api/auth/oauth2/token?x=1", "grant_type=refresh_token", 12},
      {"https://corvella.app/api/auth/oauth2/token",
       "grant_type=authorization_code&code=c&code_verifier=v", 30},
      {"https://corvella.app/api/auth/oauth2/token", "grant_type=refresh%5Ftoken", 30},
      {"https://corvella.app/api/auth/oauth2/token", " grant_type=refresh_token", 30},
      {"https://corvella.app/api/auth/oauth2/token", "grant_type=refresh_token_x", 30},
      {"https://corvella.app/api/auth/oauth2/token", "grant_type=refresh_token;a=b", 30},
      {"https://corvella.app/api/auth/oauth2/token", std::nullopt, 30},
      {"https://corvella.app/api/auth/oauth2/token/", "grant_type=refresh_token", 30},
      {"https://corvella.app/oauth2/tokens", "grant_type=refresh_token", 30},
      {"https://corvella.app/api/shell/delete-account", std::nullopt, 120},
      {"https://corvella.app/api/shell/delete-account", R"({"confirm":"delete"})", 120},
      {"https://corvella.app/api/shell/delete-account?now=1", std::nullopt, 120},
      {"https://corvella.app/api/shell/delete-account/", std::nullopt, 30},
      {"https://corvella.app/api/shell/Delete-Account", std::nullopt, 30},
      {"https://corvella.app/v1/apps", std::nullopt, 30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fetch_timeout_for(url_of(c.url), c.body), c.seconds)
        << c.url << " " << c.body.value_or("(none)");
  }
}

TEST(FetchRulesTest, MethodsAndHeaderNamesAreTokens) {
  for (std::string_view token : {"GET", "get", "PATCH", "M-SEARCH", "x!#$%&'*+-.^_`|~9"}) {
    EXPECT_TRUE(is_http_method(token)) << token;
    EXPECT_TRUE(is_header_name(token)) << token;
  }
  const std::string refused[] = {"",      "GET ",  "G ET", "GET\r\n", "GET:",
                                 "(GET)", "G\"ET", "GE/T", "G\tET",   "\xc3\xa9t\xc3\xa9",
                                 "a,b",   "a;b",   "a=b",  "{x}",     "a@b",
                                 "[x]",   "a?b",   "a\\b", "\x7f",    std::string("A\0B", 3)};
  for (const auto& text : refused) {
    EXPECT_FALSE(is_http_token(text)) << text;
  }
}

TEST(FetchRulesTest, RequestHeaderValuesRefuseControls) {
  const std::string sent[] = {"", "DPoP abc.def", " padded\t", "caf\xc3\xa9", "\xff", "~!"};
  for (const auto& value : sent) EXPECT_TRUE(is_header_value(value)) << value;
  const std::string refused[] = {"a\r\nSet: x", "a\nb", "a\rb", std::string("a\0b", 3),
                                 "a\x7f",       "\x01", "\x1f"};
  for (const auto& value : refused) EXPECT_FALSE(is_header_value(value)) << value;
}

TEST(FetchRulesTest, WithheldRequestHeadersIgnoreCase) {
  for (std::string_view name : {"host", "Host", "ORIGIN", "Cookie", "referer", "Content-Length"}) {
    EXPECT_TRUE(is_withheld_request_header(name)) << name;
  }
  for (std::string_view name :
       {"Authorization", "DPoP", "cookie2", "Referrer", "content-type", "x-host", "set-cookie"}) {
    EXPECT_FALSE(is_withheld_request_header(name)) << name;
  }
}

TEST(FetchRulesTest, AnswerHeaderValuesArePrintableAsciiOrTab) {
  const std::string passed[] = {"", "text/html; charset=utf-8", "a\tb", " ~"};
  for (const auto& value : passed) EXPECT_TRUE(is_passed_answer_header_value(value)) << value;
  const std::string dropped[] = {"caf\xc3\xa9", "\x80", "a\x7f", "a\x01", "\xff"};
  for (const auto& value : dropped) EXPECT_FALSE(is_passed_answer_header_value(value)) << value;
}

TEST(FetchRulesTest, DecodingReplacesEachIllFormedSubsequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"\xc3", "\xef\xbf\xbd"},  // truncated at the end
      {"\xe2\x82"
       "A",
       "\xef\xbf\xbd"
       "A"},                                                     // one subpart, one U+FFFD
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
      {"\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(decode_utf8_with_replacement(bytes), text) << bytes;
  }
}

}  // namespace
}  // namespace corvella::core
