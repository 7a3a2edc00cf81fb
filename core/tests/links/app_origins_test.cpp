/*
 * Tests the rules that map a web address to an app on the apps domain, build the address that
 * opens an app, and tell whether an address is the site's page or, when allowed, the local
 * development server. Most checks take either the address text or a parsed Url. The tests run both
 * forms, showing where they agree and where the parser's rewriting makes them differ.
 */
#include "links/app_origins.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

// An app's pages live at <slug>.corvella.page; corvella.app is the site.
constexpr ShellDomains kDomains{.apps_domain = "corvella.page", .site_domain = "corvella.app"};

// Dereferences without a check, so only slugs that parse may be passed.
AppSlug slug(std::string_view text) { return *parse_app_slug(text); }

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(piece);
  return out;
}

// The text form judges the address as written; a URL already parsed is judged as the parser
// writes it: what the parser rewrites to the app's own form counts, what it keeps (user
// information, a port, a backslash in the query, a length past the link limit once
// percent-encoded) does not.
TEST(AppOriginsTest, AppSlugOfUrl) {
  // slug is the answer for the address as written; slug_once_parsed is the answer after parse_url
  // has normalised it.
  struct Case {
    std::string url;
    std::optional<std::string> slug;
    std::optional<std::string> slug_once_parsed;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"https://demo.corvella.page/x?y#z", "demo", "demo"},
      {"HTTPS://demo.corvella.page", "demo", "demo"},
      {"https://demo.corvella.page?x", "demo", "demo"},
      {"https://demo.corvella.page/" + std::string(2048 - 27, 'a'), "demo", "demo"},
      {"https://demo.corvella.page/" + std::string(2049 - 27, 'a'), none, none},
      // Written in a form the parser would rewrite: not the app's page.
      {"https://demo.corvella.page:443/", none, "demo"},
      {"https://u@demo.corvella.page/", none, none},
      {"https://Demo.corvella.page/", none, "demo"},
      {"https://d%65mo.corvella.page/", none, "demo"},
      {"https:demo.corvella.page", none, "demo"},
      {"https://demo.corvella.page./", none, none},
      {"https://a.b.corvella.page/", none, none},
      {"https://corvella.page/", none, none},
      {"https://.corvella.page/", none, none},
      {"https://xn--dmo-6ma.corvella.page/", none, none},
      {"https://demo.corvella.pagex/", none, none},
      {"https://democorvella.page/", none, none},
      {"http://demo.corvella.page/", none, none},
      {"https://demo.corvella.page:8443/", none, none},
      {"https://demo.corvella.page/a b", none, "demo"},
      {"https://demo.corvella.page/a\\b", none, "demo"},
      {"https://demo.corvella.page/?a=\\", none, none},
      {"https://demo.corvella.page/" + repeat("\xc3\xa4", 400), "demo", none},
  };
  // Turns the result into text so that a mismatch prints readably.
  const auto text_of = [](const std::optional<AppSlug>& slug) {
    return slug ? std::optional<std::string>(slug->text()) : std::nullopt;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(app_slug_of_url(kDomains.apps_domain, c.url)), c.slug) << c.url;
    const auto url = parse_url(c.url);
    // Every case must parse, even those the text form refuses.
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(text_of(app_slug_of_url(kDomains.apps_domain, *url)), c.slug_once_parsed) << c.url;
  }
}

// from=shell is placed first and any from pairs the path already carried are dropped. The other
// pairs keep their order and are written back form-encoded, so a bare d becomes d=. The fragment
// is kept and non-ASCII path bytes are percent-encoded. No URL results for a path that is
// relative, starts with two slashes, has dot segments, or grows past the link limit once encoded:
// 500 two-byte pieces are 1000 bytes, and 3000 once encoded.
TEST(AppOriginsTest, AppOpenUrl) {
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

TEST(AppOriginsTest, IsDevPageUrl) {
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
    // An address that does not parse is checked in text form only; one that parses must give the
    // same answers in both forms.
    if (const auto url = parse_url(c.url)) {
      EXPECT_EQ(is_dev_page_url("corvella.app", false, *url), c.without_local) << c.url;
      EXPECT_EQ(is_dev_page_url("corvella.app", true, *url), c.with_local) << c.url;
    }
  }
}

}  // namespace
}  // namespace corvella::core
