#include "links/link_rules.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace corvella::core {

void PrintTo(const AppLink& link, std::ostream* out) {
  *out << "(" << link.slug.text() << ", " << link.path << ")";
}

namespace {

constexpr ShellDomains kDomains{.apps_domain = "corvella.page", .site_domain = "corvella.app"};

AppSlug slug(std::string_view text) { return *parse_app_slug(text); }

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(piece);
  return out;
}

TEST(LinkRulesTest, RefusedCharacters) {
  struct Case {
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"/plain/\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e", false},
      {"a\x7f", true},
      {"a\xc2\x85", true},      // U+0085, a C1 control and white space
      {"a\xc2\x9f", true},      // U+009F
      {"a\xe2\x80\xa8", true},  // U+2028
      {"a\xe3\x80\x80", true},  // U+3000
      {"a\\b", true},
      {std::string("a\0b", 3), true},
      // Bytes that are not UTF-8 could hide anything; they are refused as well.
      {"a\xc3", true},
      {"a\xe0\x80\xaf", true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_refused_char(c.text), c.refused) << c.text;
}

TEST(LinkRulesTest, CharacterClasses) {
  struct Case {
    std::string text;
    bool user_slug_part;
    bool token_text;
    bool plain_id;
  };
  const Case cases[] = {
      {"", true, true, true},
      {"23456789bcdfghjkmnpqrstvwxyz", true, true, true},
      {"a", false, true, true},
      {"1", false, true, true},
      {"k7m2", true, true, true},
      {"Ab9-_", false, true, true},
      {"a+b/c=d~e.f", false, true, false},
      {"a b", false, false, false},
      {"a:b", false, false, false},
      {"\xc3\xa4", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_user_slug_part(c.text), c.user_slug_part) << c.text;
    EXPECT_EQ(is_token_text(c.text), c.token_text) << c.text;
    EXPECT_EQ(is_plain_id(c.text), c.plain_id) << c.text;
  }
}

TEST(LinkRulesTest, CheckInAppPath) {
  struct Case {
    std::string path;
    bool accepted;
  };
  const Case cases[] = {
      {"/", true},
      {"/" + std::string(1023, 'a'), true},
      {"/a?x=%00", true},  // only the path part is split and tested
      {"/a#..%2f", true},
      {"/x?y/../z", true},
      {"/\xc3\xa4", true},
      {"/...", true},
      {"/a/b.c/.d/", true},
      {"", false},
      {"/" + std::string(1024, 'a'), false},
      {"a", false},
      {"//x", false},
      {"/\\x", false},
      {"/a b", false},
      {"/a\tb", false},
      {"/a%2Fb", false},
      {"/a%5cb", false},
      {"/a/%00", false},
      {"/a/%2E%2E/b", false},
      {"/a/.%2e", false},
      {"/a/./b", false},
      {"/a/..", false},
      {"/a/..?x", false},
      {"/a/..#x", false},
      {"/a\xc2\xa0", false},     // a no-break space, in the path ...
      {"/a?b=\xc2\xa0", false},  // ... the query ...
      {"/a#\xc2\xa0", false},    // ... or the fragment
      {"/a?b=\\", false},
      {"/a\xff", false},
  };
  for (const auto& c : cases) {
    const auto result = check_in_app_path(c.path);
    EXPECT_EQ(result.has_value(), c.accepted) << c.path;
    if (result) {
      EXPECT_EQ(*result, c.path);
    }
  }
}

TEST(LinkRulesTest, AppSlugOfUrl) {
  struct Case {
    std::string url;
    std::optional<std::string> slug;
  };
  const Case cases[] = {
      {"https://demo.corvella.page/x?y#z", "demo"},
      {"HTTPS://demo.corvella.page", "demo"},
      {"https://demo.corvella.page?x", "demo"},
      {"https://demo.corvella.page/" + std::string(2048 - 27, 'a'), "demo"},
      {"https://demo.corvella.page/" + std::string(2049 - 27, 'a'), std::nullopt},
      // Written in a form the parser would rewrite: not the app's page.
      {"https://demo.corvella.page:443/", std::nullopt},
      {"https://u@demo.corvella.page/", std::nullopt},
      {"https://Demo.corvella.page/", std::nullopt},
      {"https://d%65mo.corvella.page/", std::nullopt},
      {"https://demo.corvella.page./", std::nullopt},
      {"https://a.b.corvella.page/", std::nullopt},
      {"https://corvella.page/", std::nullopt},
      {"https://.corvella.page/", std::nullopt},
      {"https://xn--dmo-6ma.corvella.page/", std::nullopt},
      {"https://demo.corvella.pagex/", std::nullopt},
      {"https://democorvella.page/", std::nullopt},
      {"http://demo.corvella.page/", std::nullopt},
      {"https://demo.corvella.page/a b", std::nullopt},
      {"https://demo.corvella.page/a\\b", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = app_slug_of_url(kDomains.apps_domain, c.url);
    ASSERT_EQ(result.has_value(), c.slug.has_value()) << c.url;
    if (result) {
      EXPECT_EQ(result->text(), *c.slug);
    }
  }
}

TEST(LinkRulesTest, HandoffTokenParts) {
  const std::string text = "v1.distinct.session1.1";
  const auto token = parse_handoff_token(text);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->distinct_id, "distinct");
  EXPECT_EQ(token->session_id, "session1");
  EXPECT_EQ(token->consent, "1");

  const std::string longest = "v1." + std::string(64, 'A') + "." + std::string(64, '_') + ".0";
  EXPECT_TRUE(parse_handoff_token(longest));

  const std::string refused[] = {
      "v1.distinct..1",           "v2.distinct.session1.1",
      "V1.distinct.session1.1",   "v1.distinc.session1.1",
      "v1.distinct.session1.1.x", "v1.distinct.session1",
      "v1.distinct.session1.2",   "v1.distinct.session1.",
      "v1.distinct.session1.10",  "v1." + std::string(65, 'a') + ".session1.1",
      "v1.distinct.sess+on1.1",   "",
  };
  for (const auto& t : refused) EXPECT_FALSE(parse_handoff_token(t)) << t;
}

TEST(LinkRulesTest, HandoffValueCopiesTextAndTime) {
  std::string text = "v1.distinct.session1.0";
  const auto value = parse_handoff_value(text, 1234);
  text[3] = 'X';
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, (HandoffValue{"v1.distinct.session1.0", 1234}));
  EXPECT_FALSE(parse_handoff_value("v1.distinct.session1", 1234));
}

TEST(LinkRulesTest, AddHandoffParam) {
  constexpr std::uint64_t kGiven = 10'000'000;
  constexpr std::uint64_t kMinute = 60'000;
  const std::optional<HandoffValue> held = HandoffValue{"v1.distinct.session1.1", kGiven};
  struct Case {
    std::string slug;
    std::string url;
    std::optional<HandoffValue> handoff;
    std::uint64_t now;
    std::string expected;
  };
  const Case cases[] = {
      {"demo", "https://demo.corvella.page/?from=shell", held, kGiven + 30 * kMinute - 1000,
       "https://demo.corvella.page/?from=shell&_cv=v1.distinct.session1.1"},
      {"demo", "https://demo.corvella.page/?from=shell", held, kGiven + 30 * kMinute,
       "https://demo.corvella.page/?from=shell&_cv=v1.distinct..1"},
      {"demo", "https://demo.corvella.page/?from=shell", held, kGiven + 600 * kMinute,
       "https://demo.corvella.page/?from=shell&_cv=v1.distinct..1"},
      // A clock set back counts as age zero.
      {"demo", "https://demo.corvella.page/?from=shell", held, kGiven - 90 * kMinute,
       "https://demo.corvella.page/?from=shell&_cv=v1.distinct.session1.1"},
      {"docs", "https://corvella.app/docs", held, kGiven,
       "https://corvella.app/docs?_cv=v1.distinct.session1.1"},
      {"demo", "https://demo.corvella.page/a?b=1#top", held, kGiven,
       "https://demo.corvella.page/a?b=1&_cv=v1.distinct.session1.1#top"},
      {"u-k7m2", "https://u-k7m2.corvella.page/", held, kGiven, "https://u-k7m2.corvella.page/"},
      {"demo", "https://demo.corvella.page/?_cv=mine", held, kGiven,
       "https://demo.corvella.page/?_cv=mine"},
      {"demo", "https://demo.corvella.page/?%5Fcv", held, kGiven,
       "https://demo.corvella.page/?%5Fcv"},
      {"demo", "https://demo.corvella.page/", std::nullopt, kGiven, "https://demo.corvella.page/"},
      {"demo", "https://demo.corvella.page/", HandoffValue{"v1.short.session1.1", kGiven}, kGiven,
       "https://demo.corvella.page/"},
  };
  for (const auto& c : cases) {
    const Url url = add_handoff_param(c.handoff, slug(c.slug), *parse_url(c.url), c.now);
    EXPECT_EQ(url.href(), c.expected) << c.url << " at " << c.now;
  }
}

TEST(LinkRulesTest, IsShellLinkHost) {
  struct Case {
    std::string host;
    bool shell;
  };
  const Case cases[] = {
      {"corvella.app", true},       {"CORVELLA.App", true},          {"demo.corvella.page", true},
      {"Demo.Corvella.PAGE", true}, {"a.b.corvella.page", true},     {"x.corvella.page", true},
      {".corvella.page", false},    {"corvella.page", false},        {"xcorvella.page", false},
      {"api.corvella.app", false},  {"corvella.app.example", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_shell_link_host(kDomains, c.host), c.shell) << c.host;
}

TEST(LinkRulesTest, IsBrowserOnlyLink) {
  struct Case {
    std::string url;
    bool browser_only;
  };
  const Case cases[] = {
      {"https://demo.corvella.page/auth/callback", true},
      {"https://demo.corvella.page/Share-Target", true},
      {"https://demo.corvella.page/AUTH", true},
      {"https://demo.corvella.page/share-target/x?y=1", true},
      {"https://demo.corvella.page/authx", false},
      {"https://demo.corvella.page/a/auth", false},
      {"https://corvella.app/auth", false},
      {"https://corvella.app/anything?from=signin", true},
      {"https://demo.corvella.page/a?x=1&from=signin", true},
      {"https://demo.corvella.page/a?from=%73ignin", true},
      {"https://demo.corvella.page/a?from=Signin", false},
      {"https://demo.corvella.page/a#from=signin", false},
      {"https://example.com/auth?from=signin", false},
      {"https://corvella.app.example/auth?from=signin", false},
      {"mailto:someone@corvella.app?from=signin", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_browser_only_link(kDomains, *parse_url(c.url)), c.browser_only) << c.url;
  }
}

TEST(LinkRulesTest, ResolveAppLink) {
  struct Case {
    std::string link;
    std::optional<AppLink> expected;
  };
  const auto link = [](std::string_view s, std::string path) {
    return std::optional<AppLink>(AppLink{slug(s), std::move(path)});
  };
  const std::optional<AppLink> refused;
  const Case cases[] = {
      // A page on an app's own origin.
      {"https://demo.corvella.page/a?b=1#frag", link("demo", "/a?b=1")},
      {"https://demo.corvella.page/a?", link("demo", "/a?")},
      {"https://demo.corvella.page", link("demo", "/")},
      {"https://demo.corvella.page/a/%2E%2E/b", link("demo", "/b")},
      {"https://demo.corvella.page/a%2Fb", refused},
      {"https://demo.corvella.page/" + std::string(1100, 'a'), refused},
      {"https://demo.corvella.page:8443/a", refused},
      {"https://demo.corvella.page:443/a", refused},
      {"https://x@demo.corvella.page/a", refused},
      {"https://DEMO.corvella.page/a", refused},
      {"https://evil.demo.corvella.page/a", refused},
      {"https://demo.corvella.page/a b", refused},
      {"https://demo.corvella.page/a\\b", refused},
      {"https://demo.corvella.page/?" + std::string(2048, 'a'), refused},
      // The site page of an app.
      {"https://corvella.app/demo", link("demo", "/")},
      {"https://corvella.app/demo/", link("demo", "/")},
      {"https://corvella.app/demo?x=1", link("demo", "/?x=1")},
      {"https://corvella.app/demo?" + std::string(1100, 'x'), link("demo", "/")},
      {"https://corvella.app/demo/x", refused},
      {"https://corvella.app/demo//", refused},
      {"https://corvella.app/", refused},
      {"https://corvella.app/Demo", refused},
      {"https://CORVELLA.app/demo", refused},
      {"https://corvella.app:443/demo", refused},
      {"https://user@corvella.app/demo", refused},
      {"https:corvella.app/demo", refused},
      {"https://api.corvella.app/demo", refused},
      // The shell's own scheme.
      {"corvella://open/demo?path=%2Fnews", link("demo", "/news")},
      {"corvella://open/demo/?path=/news%3Fa%3D1%23top", link("demo", "/news?a=1#top")},
      {"corvella://open/demo", link("demo", "/")},
      {"corvella://open/demo?x=1#path=/y", link("demo", "/")},
      {"corvella://open/demo?path=/a&path=/a", refused},
      {"corvella://open/demo/extra", refused},
      {"corvella://open/", refused},
      {"corvella://open/demo?path=news", refused},
      {"corvella://open/demo?path=%2F%2Fevil.example", refused},
      {"corvella://open/demo?path=%2Fa%0Ab", refused},
      // Encoded twice in the link, once in the path: still a dot segment to the server.
      {"corvella://open/demo?path=/a/%252e%252e", refused},
      {"corvella://OPEN/demo", refused},
      {"corvella://open:1/demo", refused},
      {"corvella://auth/callback", refused},
      {"corvella:open/demo", refused},
      // Anything else.
      {"http://demo.corvella.page/a", refused},
      {"http://corvella.app/demo", refused},
      {"ftp://corvella.app/demo", refused},
      {"demo", refused},
      {"", refused},
  };
  for (const auto& c : cases) {
    const auto result = resolve_app_link(kDomains, c.link);
    EXPECT_EQ(result, c.expected) << c.link;
  }
}

TEST(LinkRulesTest, AppOpenUrl) {
  struct Case {
    std::optional<std::string> path;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/a?from=x&b=2", "https://demo.corvella.page/a?from=shell&b=2"},
      {std::nullopt, "https://demo.corvella.page/?from=shell"},
      {"/", "https://demo.corvella.page/?from=shell"},
      {"/a#sec", "https://demo.corvella.page/a?from=shell#sec"},
      {"/a?from=x&from=y", "https://demo.corvella.page/a?from=shell"},
      {"/a?b=x+y&c=%C3%A4&d", "https://demo.corvella.page/a?from=shell&b=x+y&c=%C3%A4&d="},
      {"/\xc3\xa4", "https://demo.corvella.page/%C3%A4?from=shell"},
      {"//evil.example", std::nullopt},
      {"/a/../b", std::nullopt},
      {"relative", std::nullopt},
      // Short enough as given, but past the link limit once percent-encoded.
      {"/" + repeat("\xc3\xa4", 500), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = app_open_url(kDomains.apps_domain, slug("demo"),
                                  c.path ? std::optional<std::string_view>(*c.path) : std::nullopt);
    ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.path.value_or("(none)");
    if (url) {
      EXPECT_EQ(url->href(), *c.expected);
    }
  }
}

TEST(LinkRulesTest, IsDevPageUrl) {
  struct Case {
    std::string url;
    bool without_local;
    bool with_local;
  };
  const Case cases[] = {
      {"https://corvella.app/x?y#z", true, true},
      {"https://corvella.app:443/", true, true},
      {"https://CORVELLA.APP/", true, true},
      {"https://corvella.app:8443/", false, false},
      {"https://user@corvella.app/", false, false},
      {"https://:pw@corvella.app/", false, false},
      {"https://api.corvella.app/", false, false},
      {"http://corvella.app/", false, false},
      {"http://localhost:3000/x", false, true},
      {"http://127.0.0.1:3000", false, true},
      {"http://localhost/", false, false},
      {"http://localhost:3001/", false, false},
      {"https://localhost:3000/", false, false},
      {"http://user@localhost:3000/", false, false},
      {"not a url", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_dev_page_url("corvella.app", false, c.url), c.without_local) << c.url;
    EXPECT_EQ(is_dev_page_url("corvella.app", true, c.url), c.with_local) << c.url;
  }
}

}  // namespace
}  // namespace corvella::core
