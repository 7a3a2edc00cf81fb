/*
 * Checks the narrow three-part shell version: parsing whole texts, parsing one part, ordering and
 * formatting. Each part must be plain ASCII decimal from 0 to 9999 with no leading zero. Signs,
 * spaces, a fourth part, pre-release or build tails and a trailing NUL all give no value. Ordering
 * goes major, then minor, then patch, and formatting the largest value and parsing it back gives
 * the same value.
 */
#include "shell/shell_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvella::core {
namespace {

struct ParseCase {
  std::string text;
  std::optional<ShellVersion> expected;
};

TEST(ShellVersionTest, ParsesOnlyThreeShortDecimalParts) {
  const ParseCase cases[] = {
      {"0.3.4", ShellVersion{0, 3, 4}},
      {"0.0.0", ShellVersion{0, 0, 0}},
      {"9999.9999.9999", ShellVersion{9999, 9999, 9999}},
      {"10.20.30", ShellVersion{10, 20, 30}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"1..3", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.02.3", std::nullopt},
      {"1.2.00", std::nullopt},
      {"10000.0.0", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"0.3.4-beta.1", std::nullopt},
      {"1.2.3+build", std::nullopt},
      {"", std::nullopt},
      {"..", std::nullopt},
      {std::string("1.2.3\0", 6), std::nullopt},
      {"\xd9\xa1.2.3", std::nullopt},  // a non-ASCII digit
  };
  for (const auto& c : cases) {
    // Comparing optionals checks presence and value together, so wrong numbers fail just as a
    // missing result does.
    EXPECT_EQ(parse_shell_version(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(ShellVersionTest, PartParserAcceptsZeroTo9999) {
  EXPECT_EQ(parse_version_number("0"), 0);
  EXPECT_EQ(parse_version_number("9999"), 9999);
  // "00" fails for its leading zero and "12345" for a fifth digit, so 9999 is the largest part.
  EXPECT_EQ(parse_version_number("00"), std::nullopt);
  EXPECT_EQ(parse_version_number("12345"), std::nullopt);
  EXPECT_EQ(parse_version_number(""), std::nullopt);
  EXPECT_EQ(parse_version_number("1a"), std::nullopt);
}

TEST(ShellVersionTest, OrdersByMajorThenMinorThenPatch) {
  const ShellVersion v034{0, 3, 4};
  EXPECT_LT(v034, (ShellVersion{1, 0, 0}));
  EXPECT_GT(v034, (ShellVersion{0, 1, 0}));
  EXPECT_GT((ShellVersion{1, 10, 0}), (ShellVersion{1, 9, 9}));
  EXPECT_LT((ShellVersion{1, 9, 9}), (ShellVersion{1, 9, 10}));
  EXPECT_FALSE(v034 < v034);
  EXPECT_EQ(v034, (ShellVersion{0, 3, 4}));
  // Patch 9999 still ranks below minor 1, because the fields are compared one at a time and are
  // never summed.
  EXPECT_LT((ShellVersion{0, 0, 9999}), (ShellVersion{0, 1, 0}));
}

TEST(ShellVersionTest, FormatsWithoutLeadingZerosAndRoundTrips) {
  EXPECT_EQ(format_shell_version({0, 3, 4}), "0.3.4");
  EXPECT_EQ(format_shell_version({10, 0, 0}), "10.0.0");
  const ShellVersion largest{9999, 9999, 9999};
  EXPECT_EQ(parse_shell_version(format_shell_version(largest)), largest);
}

}  // namespace
}  // namespace corvella::core
