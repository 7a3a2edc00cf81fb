#include "links/navigation_rules.h"

#include <string>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

constexpr ShellDomains kDomains{.apps_domain = "corvella.page", .site_domain = "corvella.app"};

AppSlug slug(std::string_view text) { return *parse_app_slug(text); }

TEST(NavigationRulesTest, ClassesOfAnAppWindowsTargets) {
  using enum NavigationClass;
  struct Case {
    std::string text;
    NavigationClass kind;
    int reason;  // checked for kRefuse only
  };
  const Case cases[] = {
      {"https://demo.corvella.page/", kStay, 0},
      {"https://demo.corvella.page/notes/7?x=1#top", kStay, 0},
      {"https://demo.corvella.page:8443/", kRefuse, 5},
      {"https://demo.corvella.page:443/", kRefuse, 5},  // written out, though the parser drops it
      {"https://Demo.corvella.page/", kRefuse, 6},
      {"https://demo.corvella.page./", kRefuse, 6},
      {"https://user@demo.corvella.page/", kRefuse, 4},
      {"https://:pw@demo.corvella.page/", kRefuse, 4},
      {"https://corvella.app/api/auth/oauth2/authorize?client_id=demo", kSignIn, 0},
      {"https://corvella.app/api/auth/oauth2/authorize/", kExternal, 0},
      {"https://corvella.app/terms", kExternal, 0},
      {"https://chess.corvella.page/game", kExternal, 0},
      {"https://example.org/", kExternal, 0},
      {"https://example.org:8443/", kExternal, 0},
      {"http://example.org/", kRefuse, 3},
      {"http://demo.corvella.page/", kRefuse, 3},
      {"mailto:someone@example.org", kRefuse, 3},
      {"https://dev.corvella.app/", kRefuse, 6},
      {"https://corvella.example.org/", kRefuse, 6},
      {"https://xn--bcher-kva.corvella.page/", kRefuse, 6},  // "xn--" is never a slug
      {"not a url", kRefuse, 1},
      {"relative/path", kRefuse, 2},
      {"https://demo.corvella.page/\\", kRefuse, 1},
      {"https://demo.corvella.page/" + std::string(2048, 'a'), kRefuse, 0},
  };
  for (const auto& c : cases) {
    const auto got = classify_app_navigation(kDomains, slug("demo"), c.text);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    if (c.kind == kRefuse) {
      EXPECT_EQ(got.reason, c.reason) << c.text;
    }
    const bool carries_url = c.kind == kSignIn || c.kind == kExternal;
    EXPECT_EQ(got.url.has_value(), carries_url) << c.text;
  }
}

TEST(NavigationRulesTest, StorePagesOfTheSite) {
  struct Case {
    std::string text;
    bool store;
  };
  const Case cases[] = {
      {"https://corvella.app/pricing", true},
      {"https://corvella.app/de/pricing", true},
      {"https://corvella.app/pt-br/account/profile", true},
      {"https://corvella.app//checkout", true},
      {"https://corvella.app/pricing/annual", true},
      {"https://corvella.app/help#topup", true},
      {"https://corvella.app/de", false},
      {"https://corvella.app/DE/pricing", false},
      {"https://corvella.app/deu/pricing", false},
      {"https://corvella.app/pricing-plans", false},
      {"https://corvella.app/", false},
      {"https://corvella.app:8443/pricing", false},
      {"http://corvella.app/pricing", false},
      {"https://dev.corvella.app/pricing", false},
      {"https://demo.corvella.page/pricing", false},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(is_store_page("corvella.app", *url), c.store) << c.text;
  }
}

TEST(NavigationRulesTest, AddressesThatStayInsideTheWindow) {
  const WindowOwner app{slug("demo"), false};
  const WindowOwner tool{std::nullopt, true};
  struct Case {
    std::string text;
    bool app_stays;
    bool tool_stays;
  };
  const Case cases[] = {
      {"data:text/plain,hi", true, true},
      {"DATA:text/plain,hi", true, true},
      {"blob:https://demo.corvella.page/5f0e", true, false},
      {"blob:https://chess.corvella.page/5f0e", false, false},
      {"blob:https://corvella.app/5f0e", false, true},
      {"Blob:https://demo.corvella.page/5f0e", false, false},
      {"https://demo.corvella.page/", false, false},
      {"blob:", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_own_embedded_url(kDomains, app, c.text), c.app_stays) << c.text;
    EXPECT_EQ(is_own_embedded_url(kDomains, tool, c.text), c.tool_stays) << c.text;
  }
}

TEST(NavigationRulesTest, DownloadsADataAddressBelongsToItsPage) {
  const WindowOwner app{slug("demo"), false};
  const WindowOwner tool{std::nullopt, true};
  const std::string data = "data:text/plain,hi";
  EXPECT_FALSE(is_own_blob_url(kDomains, app, std::nullopt, data));
  EXPECT_TRUE(is_own_blob_url(kDomains, app, "https://demo.corvella.page/export", data));
  EXPECT_FALSE(is_own_blob_url(kDomains, app, "https://chess.corvella.page/", data));
  EXPECT_TRUE(is_own_blob_url(kDomains, tool, "https://corvella.app/converter", data));
  EXPECT_FALSE(is_own_blob_url(kDomains, tool, "https://corvella.app:8443/converter", data));
  // A plain address is tested as it stands: a file on the window's own origin.
  EXPECT_TRUE(is_own_blob_url(kDomains, app, std::nullopt, "https://demo.corvella.page/a.csv"));
  EXPECT_FALSE(is_own_blob_url(kDomains, app, std::nullopt, "https://example.org/a.csv"));
}

TEST(NavigationRulesTest, FramesInsideThePageNeverTakeTheWindowAnywhere) {
  using enum NavigationFrame;
  constexpr auto L = FramePlacement::kLoad;
  constexpr auto R = FramePlacement::kRefuse;
  constexpr auto M = FramePlacement::kMainFrame;
  const WindowOwner app{slug("demo"), false};
  const WindowOwner tool{std::nullopt, true};
  struct Case {
    std::string text;
    // For an app window: main frame, inner frame, either in a fenced window, either unfenced.
    FramePlacement app[4];
    FramePlacement tool_either_fenced;
  };
  const Case cases[] = {
      {"https://demo.corvella.page/second", {M, L, L, L}, L},
      {"https://corvella.app/terms", {M, L, L, R}, L},
      {"https://corvella.app/api/auth/oauth2/authorize?client_id=demo", {M, L, L, R}, L},
      {"https://chess.corvella.page/", {M, L, L, R}, L},
      {"https://maps.example.net/embed?q=1", {M, L, L, R}, L},
      {"https://dev.corvella.app/", {M, L, L, R}, L},
      {"https://demo.corvella.page:8443/", {M, L, L, R}, L},
      {"data:text/html,<p>hi</p>", {L, L, L, L}, L},
      {"blob:https://demo.corvella.page/5f0e", {L, L, L, L}, R},
      {"blob:https://chess.corvella.page/5f0e", {M, R, R, R}, R},
      {"about:blank", {L, L, L, L}, L},
      {"about:srcdoc", {L, L, L, L}, L},
      {"about:config", {M, R, R, R}, R},
      {"http://demo.corvella.page/", {M, R, R, R}, R},
      {"mailto:someone@example.org", {M, R, R, R}, R},
      {"tel:+4930123456", {M, R, R, R}, R},
      {"corvella://open/notes", {M, R, R, R}, R},
      {"corvella-bridge://localhost/", {M, R, R, R}, R},
      {"javascript:alert(1)", {M, R, R, R}, R},
      {"not a url", {M, R, R, R}, R},
  };
  const NavigationFrame frames[] = {kMain, kInner, kEitherFenced, kEither};
  for (const auto& c : cases) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(place_navigation(kDomains, app, frames[i], c.text), c.app[i])
          << c.text << " in frame kind " << i;
    }
    EXPECT_EQ(place_navigation(kDomains, tool, kEitherFenced, c.text), c.tool_either_fenced)
        << c.text;
  }
  // A tool window's own pages are the site's.
  EXPECT_EQ(place_navigation(kDomains, tool, kEither, "https://corvella.app/pricing"),
            FramePlacement::kLoad);
  EXPECT_EQ(place_navigation(kDomains, tool, kEither, "https://demo.corvella.page/"),
            FramePlacement::kRefuse);
}

}  // namespace
}  // namespace corvella::core
