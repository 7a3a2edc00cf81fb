/*
 * Tests parse_app_slug, which accepts one lower-case label of 1 to 63 letters, digits and hyphens,
 * with no hyphen at either end and no "xn--" prefix ("xn-" is accepted). Runs of inner hyphens are
 * allowed. The resulting AppSlug keeps its text, reports is_user_made only for the exact "u-"
 * prefix, and compares, orders and hashes by that text.
 */
#include "apps/app_slug.h"

#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

TEST(AppSlugTest, AcceptsOneLowerCaseLabel) {
  const std::string cases[] = {
      "a",           "1abc", "news-daily",         "xn-a",
      "u-k7m2-p9x4", "0",    std::string(63, 'z'), "a-" + std::string(60, '-') + "b",
  };
  for (const auto& text : cases) {
    const auto slug = parse_app_slug(text);
    ASSERT_TRUE(slug) << text;
    EXPECT_EQ(slug->text(), text);
  }
}

TEST(AppSlugTest, RefusesAnythingElse) {
  const std::string cases[] = {
      "",        "-a",   "a-",       "Abc", "a_b", "a.b", "a b", std::string(64, 'a'),
      "xn--abc", "xn--", "\xc3\xa4",
  };
  for (const auto& text : cases) EXPECT_FALSE(parse_app_slug(text)) << text;
  // The length is passed explicitly so that the embedded NUL reaches the parser, which refuses it.
  EXPECT_FALSE(parse_app_slug(std::string_view("a\0b", 3)));
}

TEST(AppSlugTest, UserMadeAppsAreNamedByPrefix) {
  EXPECT_TRUE(parse_app_slug("u-k7m2")->is_user_made());
  EXPECT_FALSE(parse_app_slug("u2-k7m2")->is_user_made());
  EXPECT_FALSE(parse_app_slug("user")->is_user_made());
}

TEST(AppSlugTest, ComparesAndHashesByText) {
  const auto a = *parse_app_slug("alpha");
  const auto b = *parse_app_slug("beta");
  EXPECT_LT(a, b);
  EXPECT_EQ(a, *parse_app_slug("alpha"));
  // The two "alpha" slugs hash and compare equal, so the set holds two elements.
  const std::unordered_set<AppSlug> set{a, b, *parse_app_slug("alpha")};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace corvella::core
