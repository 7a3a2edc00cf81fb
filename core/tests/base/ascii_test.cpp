/*
 * Checks the byte-level ASCII helpers: class predicates, lower-casing, hex values, unsigned
 * decimal parsing and language subtag validation. Each helper treats a byte on its own, so no byte
 * of a non-ASCII UTF-8 sequence is ever a letter or digit, nor is it changed by lower-casing.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace corvella::core {
namespace {

TEST(Ascii, LowerLeavesOtherBytesAlone) {
  // Only A to Z change; the neighbours @, [, ` and { and the two-byte UTF-8 letters pass through
  // untouched.
  EXPECT_EQ(ascii_lower("AZaz09@[`{\xC3\x84\xC3\xA4"), "azaz09@[`{\xC3\x84\xC3\xA4");
}

// Every byte against its class by the ASCII table, so that the neighbours of each range
// ('/', ':', '@', '[', '`', '{', 'F'/'G') and bytes above 0x7F are all covered.
TEST(Ascii, ClassesAndHexValuesOverEveryByte) {
  const std::string digits = "0123456789";
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const auto in = [](const std::string& set, char c) { return set.find(c) != std::string::npos; };
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    EXPECT_EQ(is_ascii_digit(c), in(digits, c)) << byte;
    EXPECT_EQ(is_ascii_upper(c), in(upper, c)) << byte;
    EXPECT_EQ(is_ascii_lower(c), in(lower, c)) << byte;
    EXPECT_EQ(is_ascii_alpha(c), in(upper + lower, c)) << byte;
    EXPECT_EQ(is_ascii_alphanumeric(c), in(digits + upper + lower, c)) << byte;
    EXPECT_EQ(is_ascii_lower_alphanumeric(c), in(digits + lower, c)) << byte;
    EXPECT_EQ(is_ascii_hex_digit(c), in(digits + "abcdefABCDEF", c)) << byte;
    EXPECT_EQ(is_ascii_lower_hex_digit(c), in(digits + "abcdef", c)) << byte;
    // An upper-case letter maps to lower case by adding 32, so 'A' (65) becomes 'a' (97); every
    // other byte comes back unchanged.
    EXPECT_EQ(to_ascii_lower(c), in(upper, c) ? static_cast<char>(byte + 32) : c) << byte;
    const std::string hex = "0123456789abcdef";
    const auto value = hex.find(to_ascii_lower(c));
    // The expected value is the byte's position in the lower-case digit string, so 'F' lowers to
    // 'f' at position 15. A non-hex byte gives -1.
    EXPECT_EQ(ascii_hex_value(c), is_ascii_hex_digit(c) ? static_cast<int>(value) : -1) << byte;
  }
}

TEST(Ascii, UnsignedDecimalsFitSixtyFourBits) {
  // The text is one optional leading plus, then ASCII digits only, and leading zeros are allowed.
  // Anything above 18446744073709551615 gives nullopt rather than wrapping.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"007", 7},
      {"+42", 42},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // a non-ASCII digit
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parse_unsigned_decimal(text), expected) << text;
}

TEST(Ascii, LanguageSubtagsAreOneToEightLettersOrDigits) {
  // Subtags are joined by single hyphens and each is 1 to 8 ASCII letters or digits. Empty
  // subtags, nine-character ones, underscores, spaces and non-ASCII letters are refused.
  const std::pair<std::string, bool> cases[] = {
      {"en", true},
      {"pt-BR", true},
      {"zh-Hant-TW", true},
      {"es-419", true},
      {"x", true},
      {"abcdefgh", true},
      {"", false},
      {"-", false},
      {"en-", false},
      {"-en", false},
      {"en--US", false},
      {"abcdefghi", false},
      {"de-verylongtag", false},
      {"en_US", false},
      {"en US", false},
      {"caf\xc3\xa9", false},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(are_language_subtags(text), expected) << text;
}

}  // namespace
}  // namespace corvella::core
