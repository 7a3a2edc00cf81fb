#include "base/text_rules.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

namespace corvella::core {
namespace {

using namespace std::string_literals;

TEST(TextRulesTest, Utf8ValidationIsStrict) {
  const std::pair<std::string, std::u32string> valid[] = {
      {"", U""},
      {"a\x7F"s
       "\0"s,
       U"a\x7F"s
       U"\0"s},
      {"\xC2\x80", U"\x80"},
      {"\xDF\xBF", U"\x7FF"},
      {"\xE0\xA0\x80", U"\x800"},
      {"\xED\x9F\xBF", U"\xD7FF"},
      {"\xEE\x80\x80", U"\xE000"},
      {"\xEF\xBF\xBF", U"\xFFFF"},
      {"\xF0\x90\x80\x80", U"\x10000"},
      {"\xF4\x8F\xBF\xBF", U"\x10FFFF"},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\xE9\x20AC\x1F600"},
  };
  for (const auto& [text, scalars] : valid) {
    EXPECT_TRUE(is_valid_utf8(text)) << text;
    EXPECT_EQ(decode_utf8(text), scalars) << text;
    EXPECT_EQ(count_scalar_values(text), scalars.size()) << text;
  }

  const std::string invalid[] = {
      "\x80",                      // lone continuation byte
      "\xBF",                      //
      "\xC0\x80",                  // overlong U+0000
      "\xC1\xBF",                  // overlong U+007F
      "\xE0\x80\x80",              // overlong U+0000
      "\xE0\x9F\xBF",              // overlong U+07FF
      "\xF0\x80\x80\x80",          // overlong U+0000
      "\xF0\x8F\xBF\xBF",          // overlong U+FFFF
      "\xED\xA0\x80",              // U+D800
      "\xED\xBF\xBF",              // U+DFFF
      "\xED\xA0\xBD\xED\xB8\x80",  // a surrogate pair encoded separately
      "\xF4\x90\x80\x80",          // U+110000
      "\xF7\xBF\xBF\xBF",          // U+1FFFFF
      "\xF8\x88\x80\x80\x80",      // five-byte form
      "\xFE",
      "\xFF",
      "\xC3",          // cut short
      "\xE2\x82",      //
      "\xF0\x9F\x98",  //
      "\xC3"
      "a",              // continuation missing
      "\xE2\x28\xA1",   //
      "a\xC3\xA9\xFF",  // bad byte after good text
  };
  for (const auto& text : invalid) {
    EXPECT_FALSE(is_valid_utf8(text)) << text;
    EXPECT_EQ(decode_utf8(text), std::nullopt) << text;
    EXPECT_EQ(count_scalar_values(text), std::nullopt) << text;
  }
}

// Each maximal ill-formed subpart becomes one U+FFFD, as the Encoding Standard's decoder does;
// well-formed text around it stays as it is.
TEST(TextRulesTest, RepairReplacesEachMaximalIllFormedSubpartOnce) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain ascii text", "plain ascii text"},
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
      {"\x80", r},
      {"\xC0\x80", r + r},  // C0 leads nothing
      {"\xE2\x82", r},      // cut short: one subpart
      {"\xE2\x82x", r + "x"},
      {"\xF0\x9F\x98", r},
      {"\xED\xA0\x80", r + r + r},  // a surrogate: ED allows no A0
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"abcdefghij\xFFklmnopqrstu", "abcdefghij" + r + "klmnopqrstu"},
  };
  for (const auto& [text, repaired] : cases) {
    std::string out = "kept:";
    append_repaired_utf8(out, text);
    EXPECT_EQ(out, "kept:" + repaired) << text;
  }
}

// Checked against the Unicode character database as ICU ships it, for every code point.
TEST(TextRulesTest, WhiteSpaceAndControlsFollowTheCharacterDatabase) {
  int white_space = 0;
  int controls = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const bool icu_white = u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
    const bool icu_control = u_charType(c) == U_CONTROL_CHAR;
    ASSERT_EQ(is_white_space(static_cast<char32_t>(c)), icu_white) << std::hex << c;
    ASSERT_EQ(is_control_char(static_cast<char32_t>(c)), icu_control) << std::hex << c;
    white_space += icu_white;
    controls += icu_control;
  }
  EXPECT_EQ(white_space, 25);
  EXPECT_EQ(controls, 65);
  EXPECT_FALSE(is_white_space(0x110000));
  EXPECT_FALSE(is_control_char(0x110000));
}

TEST(TextRulesTest, TrimsUnicodeWhiteSpaceOnlyAtTheEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\xE3\x80\x80"
       "a\xC2\xA0",
       "a"},                                                   // U+3000, U+00A0
      {"\xC2\x85\xE2\x80\xA8x\xE2\x80\x85\xE1\x9A\x80", "x"},  // U+0085, U+2028 / U+2005, U+1680
      {"\xE2\x80\x8B"
       "a\xE2\x80\x8B",
       "\xE2\x80\x8B"
       "a\xE2\x80\x8B"},  // U+200B is no space
      {"\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},  // nor is U+FEFF
      {"\x1F"
       "a\x1F",
       "\x1F"
       "a\x1F"},
      {" \x85 ", "\x85"},          // a lone continuation byte is not U+0085
      {" \xE2\x80 ", "\xE2\x80"},  // nor is a cut-short U+2000
      {"\xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80"},
      {" \xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

}  // namespace
}  // namespace corvella::core
