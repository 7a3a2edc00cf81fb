/*
 * Tests the handoff token the shell passes to an app's page in the _cv query pair: its
 * v1.<distinct>.<session>.<consent> form, a stored value that pairs the token with the time it was
 * received, and the adding and stripping of the pair. add_handoff_param empties the session part
 * once the stored value is thirty minutes old. It adds nothing when the page already has the pair
 * or when no valid token is held.
 */
#include "links/handoff_token.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

AppSlug slug(std::string_view text) { return *parse_app_slug(text); }

TEST(HandoffTokenTest, HandoffTokenParts) {
  const std::string text = "v1.distinct.session1.1";
  const auto token = parse_handoff_token(text);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->distinct_id, "distinct");
  EXPECT_EQ(token->session_id, "session1");
  EXPECT_EQ(token->consent, "1");

  // Sixty-four characters are accepted in each id part and sixty-five are refused. Also refused
  // are an empty session, another version or V1, a seven-character distinct id, a missing or extra
  // part, a consent other than a single 0 or 1, and a + in an id.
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

TEST(HandoffTokenTest, HandoffValueCopiesTextAndTime) {
  std::string text = "v1.distinct.session1.0";
  const auto value = parse_handoff_value(text, 1234);
  // Changing the source after parsing leaves the value as parsed, so it holds its own copy.
  text[3] = 'X';
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, (HandoffValue{"v1.distinct.session1.0", 1234}));
  EXPECT_FALSE(parse_handoff_value("v1.distinct.session1", 1234));
}

TEST(HandoffTokenTest, AddHandoffParam) {
  // Times are in milliseconds, so a minute is 60000.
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
  // Just under thirty minutes old, at 1,799,000 ms, the token goes whole; at 1,800,000 ms and
  // later, the session part is left empty. The pair is also added on the site domain, after any
  // existing query and before the fragment. Nothing is added for u-k7m2, when the page already has
  // _cv even percent-encoded, when nothing is held, or when the held text is no valid token.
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

// Every _cv pair is removed, with or without a value, together with empty pairs. The question mark
// goes when no pair is left, a fragment stays even when empty, and _cvx or a _cv inside the
// fragment is untouched.
TEST(HandoffTokenTest, StripHandoffParamDropsOnlyTheHandoffPairs) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a?_cv=v1.x&b=2#frag", "/a?b=2#frag"},
      {"/a?_cv=v1.x", "/a"},
      {"/a?_cv", "/a"},
      {"/a?_cv=1&&x&_cv=2#", "/a?x#"},
      {"/a?_cvx=1", "/a?_cvx=1"},
      {"/a#?_cv=1", "/a#?_cv=1"},
      {"/a", "/a"},
      {"/?_cv=1", "/"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(strip_handoff_param(path), expected) << path;
}

}  // namespace
}  // namespace corvella::core
