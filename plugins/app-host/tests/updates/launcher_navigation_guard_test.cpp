/*
 * Checks which parsed URLs count as the embedded asset origin, and that guard_launcher_navigation
 * lets both the launcher and another window go to an outside address while no bundle settings are
 * published.
 */
#include "updates/launcher_navigation_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::apphost {
namespace {

TEST(LauncherNavigationGuard, OnlyTheEmbeddedAssetOriginInEitherSpelling) {
  // Only the custom scheme with host localhost, or http or https with host
  // corvella-shell.localhost, counts; any port, user info, other scheme, longer host or bare
  // localhost does not.
  const struct {
    std::string url;
    bool on_origin;
  } cases[] = {
      {"corvella-shell://localhost/index.html", true},
      {"http://corvella-shell.localhost/", true},
      {"https://corvella-shell.localhost/a?b#c", true},
      {"corvella-shell://other/index.html", false},
      {"corvella-shell://localhost:8080/", false},
      {"https://user@corvella-shell.localhost/", false},
      {"https://:secret@corvella-shell.localhost/", false},
      {"ftp://corvella-shell.localhost/", false},
      {"https://corvella-shell.localhost.example/", false},
      {"https://localhost/", false},
  };
  for (const auto& c : cases) {
    auto url = core::parse_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(on_embedded_asset_origin(*url), c.on_origin) << c.url;
  }
}

TEST(LauncherNavigationGuard, OtherWindowsAndUnupdatedLaunchersGoAnywhere) {
  // No bundle settings are published in this process: nothing is guarded.
  EXPECT_TRUE(guard_launcher_navigation("notes", "https://example.com/"));
  EXPECT_TRUE(guard_launcher_navigation("_launcher", "https://example.com/"));
}

}  // namespace
}  // namespace corvella::apphost
