#include "desktop/shortcut_entry.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

// Dereferences the parse result without a check, so only slugs known to parse may be passed.
AppSlug slug(const char* text) { return *AppSlug::parse(text); }

struct NameCase {
  std::string name;
  bool accepted;
};

class ShortcutName : public testing::TestWithParam<NameCase> {};

TEST_P(ShortcutName, FollowsTheLimits) {
  EXPECT_EQ(is_shortcut_name(GetParam().name), GetParam().accepted) << GetParam().name;
}

// Sixty characters pass and sixty-one fail, counted in characters rather than bytes. A leading
// space turns an accepted sixty-letter name into a refused one. Quotes, $, backticks, backslashes
// and semicolons are all accepted.
INSTANTIATE_TEST_SUITE_P(
    Names, ShortcutName,
    testing::Values(NameCase{"Weather", true}, NameCase{"", false}, NameCase{"  ", false},
                    NameCase{"\xe3\x80\x80", false},  // an ideographic space alone
                    NameCase{std::string(60, 'a'), true},
                    NameCase{" " + std::string(60, 'a'), false},
                    NameCase{std::string(61, 'a'), false},
                    // Sixty two-byte letters are sixty characters.
                    NameCase{[] {
                               std::string s;
                               for (int i = 0; i < 60; ++i) s += "\xc3\xa9";
                               return s;
                             }(),
                             true},
                    NameCase{"Tab\there", false}, NameCase{"Line\nbreak", false},
                    NameCase{"Del\x7f", false}, NameCase{"C1\xc2\x85", false},
                    NameCase{"Quote \" $HOME `x` \\ ;", true}));

struct ValueCase {
  std::string text;
  std::string value;
};

class DesktopEntryValue : public testing::TestWithParam<ValueCase> {};

TEST_P(DesktopEntryValue, EscapesBackslashesOnly) {
  EXPECT_EQ(desktop_entry_value(GetParam().text), GetParam().value);
}

// Values are trimmed and each backslash is doubled; quotes, $ and backticks pass through
// unchanged. A tab, line feed, carriage return or C1 line break becomes one space, and such spaces
// at the edges are trimmed away, so "\tx\n" ends as x.
INSTANTIATE_TEST_SUITE_P(
    Values, DesktopEntryValue,
    testing::Values(ValueCase{"  Weather  ", "Weather"}, ValueCase{"a\\b", "a\\\\b"},
                    ValueCase{"\\\\", "\\\\\\\\"}, ValueCase{"say \"hi\"", "say \"hi\""},
                    ValueCase{"$HOME and `id`", "$HOME and `id`"},
                    ValueCase{"a\tb\nc\rd", "a b c d"}, ValueCase{"\tx\n", "x"},
                    ValueCase{"a\xc2\x85"
                              "b",
                              "a b"},
                    ValueCase{"Caf\xc3\xa9", "Caf\xc3\xa9"},
                    // Not UTF-8: the bytes stay, yet no line break gets through.
                    ValueCase{"\xff\nx", "\xff x"}));

// The expected text fixes the line order and shows that only the Name value is escaped. The
// trimmed name keeps its quotes and $app, and its trailing backslash becomes two.
TEST(ShortcutEntryText, IsTheFixedTemplate) {
  EXPECT_EQ(shortcut_entry_text(slug("weather"), " My \"Weather\" $app \\ ", "/data/i/weather.png"),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=My \"Weather\" $app "
            "\\\\\nExec=xdg-open corvella://open/weather\nIcon=/data/i/weather.png\n"
            "Terminal=false\nX-Corvella-App=weather\n");
}

TEST(ShortcutEntryText, UsesTheFallbackIconName) {
  EXPECT_NE(shortcut_entry_text(slug("a1"), "A", kFallbackIconName).find("\nIcon=Corvella\n"),
            std::string::npos);
}

// The file name is the identifier, then .app., the slug and .desktop.
TEST(ShortcutEntryName, JoinsIdentifierAndSlug) {
  EXPECT_EQ(shortcut_entry_name("app.corvella.shell", slug("weather")),
            "app.corvella.shell.app.weather.desktop");
}

// A cut-off signature of seven bytes is refused, and so is the eight-byte signature alone. With
// filler added, the icon is accepted at exactly 524288 bytes and refused at 524289. Data without
// the PNG signature is refused.
TEST(ShortcutIcon, TakesOnlyPngsWithinTheCaps) {
  // The header of a 192 x 192 RGBA PNG.
  const std::string header(
      "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\xc0\x00\x00\x00\xc0\x08\x06\x00\x00\x00"
      "\x52\xdc\x6c\x07",
      33);
  EXPECT_TRUE(is_shortcut_icon(header));
  EXPECT_FALSE(is_shortcut_icon(header.substr(0, 7)));
  EXPECT_FALSE(is_shortcut_icon(header.substr(0, 8)));  // a signature with no header after it
  EXPECT_TRUE(is_shortcut_icon(header + std::string(524288 - 33, 'x')));
  EXPECT_FALSE(is_shortcut_icon(header + std::string(524288 - 32, 'x')));
  EXPECT_FALSE(is_shortcut_icon("GIF89a..." + std::string(100, 'x')));
}

// C0 controls, DEL and two-byte C1 controls count. A no-break space does not count, though its
// first byte is the same as that of the C1 case above.
TEST(HasControlChars, CoversC0DeleteAndC1) {
  EXPECT_TRUE(has_control_chars("a\x1f"));
  EXPECT_TRUE(has_control_chars("\x7f"));
  EXPECT_TRUE(has_control_chars("\xc2\x9f"));
  EXPECT_FALSE(has_control_chars("\xc2\xa0 nbsp"));
}

}  // namespace
}  // namespace corvella::core
