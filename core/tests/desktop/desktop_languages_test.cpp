#include "desktop/desktop_languages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvella::core {
namespace {

struct LanguagesCase {
  std::vector<std::string_view> names;
  std::vector<std::string> tags;
};

class WebLanguageTags : public testing::TestWithParam<LanguagesCase> {};

TEST_P(WebLanguageTags, ReadsTheDesktopsLocaleNamesAsLanguageTags) {
  EXPECT_EQ(web_language_tags(GetParam().names), GetParam().tags);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WebLanguageTags,
    testing::Values(
        // What GLib lists for LANG=ar_EG.UTF-8: every shorter form follows, then "C".
        LanguagesCase{{"ar_EG.UTF-8", "ar_EG", "ar.UTF-8", "ar", "C"}, {"ar-EG", "ar"}},
        // LANGUAGE's own list keeps its order.
        LanguagesCase{{"ja", "en_GB", "en", "C"}, {"ja", "en-GB", "en"}},
        LanguagesCase{{"zh_TW.UTF-8", "zh_TW", "zh.UTF-8", "zh", "C"}, {"zh-TW", "zh"}},
        LanguagesCase{{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}, {"sr-RS", "sr"}},
        LanguagesCase{{"de_DE.ISO-8859-15@euro", "de"}, {"de-DE", "de"}},
        // Written twice in different cases: listed once, as first written.
        LanguagesCase{{"pt_BR", "pt-br", "PT", "pt"}, {"pt-BR", "PT"}},
        // No language named: the web's default.
        LanguagesCase{{"C"}, {"en-US"}}, LanguagesCase{{"POSIX", "c.UTF-8"}, {"en-US"}},
        LanguagesCase{{}, {"en-US"}},
        // Names that are no language tag are skipped, not repaired.
        LanguagesCase{{"", "x", "1x", "en_US!", "en__US", "en_", "de_verylongsubtag", "fr"},
                      {"fr"}}));

TEST(WebLanguageTagsLimit, KeepsTheFirstSixteen) {
  std::vector<std::string> owned;
  for (char c = 'a'; c <= 'z'; ++c) owned.push_back(std::string("x") + c);
  std::vector<std::string_view> names(owned.begin(), owned.end());
  const auto tags = web_language_tags(names);
  ASSERT_EQ(tags.size(), kMaxWebLanguages);
  EXPECT_EQ(tags.front(), "xa");
  EXPECT_EQ(tags.back(), "xp");
}

}  // namespace
}  // namespace corvella::core
