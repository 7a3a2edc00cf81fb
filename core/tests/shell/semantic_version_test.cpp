/*
 * Checks the semantic version functions: which texts count as whole versions, what parsing keeps,
 * and how two texts are ordered. Accepted texts include core numbers longer than any integer type,
 * hyphens inside pre-release identifiers, and build identifiers with leading zeros. Refused texts
 * include missing or extra core parts, leading zeros in numeric parts, empty identifiers,
 * characters outside ASCII letters, digits and hyphens, and an embedded NUL. Comparison gives a
 * signed order, or nothing when either side does not parse.
 */
#include "shell/semantic_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvella::core {
namespace {

struct TextCase {
  std::string text;
  bool valid;
};

TEST(SemanticVersionTest, AcceptsOnlyWholeSemanticVersions) {
  const TextCase cases[] = {
      {"0.3.4", true},
      {"0.0.0", true},
      {"10.20.30", true},
      {"12345678901234567890123.0.0", true},  // compared by digits, never converted
      {"1.0.0-alpha", true},
      {"1.0.0-alpha.1", true},
      {"1.0.0-0.3.7", true},
      {"1.0.0-x-y-z.--", true},
      {"1.0.0-0a", true},   // alphanumeric, so the leading zero is allowed
      {"1.0.0+001", true},  // build identifiers may have leading zeros
      {"1.0.0-beta+exp.sha.5114f85", true},
      {"1.0.0+21AF26D3----117B344092BD", true},
      {"1.2", false},
      {"1.2.3.4", false},
      {"1..3", false},
      {"01.2.3", false},
      {"1.2.03", false},
      {"v1.2.3", false},
      {"1.2.3 ", false},
      {"-1.2.3", false},
      {"1.2.3-", false},
      {"1.2.3-01", false},
      {"1.2.3-a..b", false},
      {"1.2.3-a_b", false},
      {"1.2.3+", false},
      {"1.2.3+a..b", false},
      {"1.2.3+a+b", false},
      {"1.2.3+build.\xc3\xa9", false},
      {"\xd9\xa1.2.3", false},  // a non-ASCII digit
      {std::string("1.2.3\0", 6), false},
      {"", false},
  };
  // The text is streamed on failure, so a failing case names itself in the test output.
  for (const auto& c : cases) {
    EXPECT_EQ(is_semantic_version(c.text), c.valid) << c.text;
  }
}

// The core numbers stay text, so "300" is compared as the digit string and not as an integer, and
// both tails are split on dots into separate identifiers.
TEST(SemanticVersionTest, KeepsThePartsItRead) {
  auto version = parse_semantic_version("1.20.300-rc.1+linux.7");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->numbers[0], "1");
  EXPECT_EQ(version->numbers[1], "20");
  EXPECT_EQ(version->numbers[2], "300");
  EXPECT_EQ(version->pre_release, (std::vector<std::string_view>{"rc", "1"}));
  EXPECT_EQ(version->build, (std::vector<std::string_view>{"linux", "7"}));
}

struct OrderCase {
  std::string left;
  std::string right;
  std::optional<int> order;
};

TEST(SemanticVersionTest, OrdersByPrecedence) {
  // A pre-release ranks below its release, and numeric identifiers compare by value, so beta.2
  // precedes beta.11. Build metadata never affects order, so +a and +b tie. An empty build tail or
  // a two-part version gives no order at all.
  const OrderCase cases[] = {
      {"0.3.4", "0.3.5", -1},
      {"0.3.10", "0.3.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"99999999999999999999.0.0", "9999999999999999999.0.0", 1},
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"1.0.0+a", "1.0.0+b", 0},
      {"1.0.0-rc.1+a", "1.0.0-rc.1", 0},
      {"1.0.0", "1.0", std::nullopt},
      {"1.0.0+", "1.0.0", std::nullopt},
  };
  for (const auto& c : cases) {
    auto order = compare_versions(c.left, c.right);
    // ASSERT stops the test when presence differs, before the order is read out of an empty
    // result.
    ASSERT_EQ(order.has_value(), c.order.has_value()) << c.left << " vs " << c.right;
    if (order) {
      // Only the sign is checked: (x > 0) - (x < 0) turns 7 into 1 and -3 into -1, so any
      // magnitude the comparison returns passes.
      EXPECT_EQ((*order > 0) - (*order < 0), *c.order) << c.left << " vs " << c.right;
    }
  }
}

}  // namespace
}  // namespace corvella::core
