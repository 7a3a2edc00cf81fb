/*
 * Checks the window text helpers: cleaning a title, choosing between two candidate titles, and
 * building the user agent from the shell version, store channel and platform.
 */
#include "shell/window_text.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

TEST(WindowTextTest, CleanTitleDropsInvisibleAndControlCharacters) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Cleaning drops format and control characters, keeps at most sixty characters, then trims. For
  // example, two blanks and sixty b's are cut to sixty characters first, leaving fifty-eight b's
  // once trimmed. Input that is not valid UTF-8 yields an empty title.
  const Case cases[] = {
      {"Ma\u200Bil\u202E B\x07ox", "Mail Box"},
      {std::string(70, 'a'), std::string(60, 'a')},
      {" \t\x01\u200F  ", ""},
      // Leading blanks count towards the sixty before they are trimmed.
      {"  " + std::string(60, 'b'), std::string(58, 'b')},
      {"Keep \u2010 and \u2029", "Keep \u2010 and"},
      {"bad \xff utf-8", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_title_text(c.input), c.expected) << c.input;
}

TEST(WindowTextTest, PickWindowTitle) {
  // A present first title wins even when it cleans to nothing; the second is used only when the
  // first is absent, and it is cleaned as well.
  EXPECT_EQ(pick_window_title(std::string("  "), std::string("Corvella"), "Corvella"), "");
  EXPECT_EQ(pick_window_title(std::string("Notes"), std::string("Other"), "Corvella"), "Notes");
  EXPECT_EQ(pick_window_title(std::nullopt, std::string("Other\u200B"), "Corvella"), "Other");
  EXPECT_EQ(pick_window_title(std::nullopt, std::nullopt, "Corvella"), "");
}

TEST(WindowTextTest, UserAgentCarriesVersionAndChannel) {
  ShellVersion version{0, 3, 4};
  EXPECT_EQ(shell_user_agent_text(version, StoreChannel::kDirect, ShellPlatform::kLinux),
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
            "Version/17.0 Safari/605.1.15 CorvellaShell/0.3.4");
  std::string play = shell_user_agent_text(version, StoreChannel::kPlay, ShellPlatform::kAndroid);
  // The Play channel adds a store tag after the shell tag; the direct Linux agent checked above
  // ends at the shell tag.
  EXPECT_TRUE(play.ends_with(" CorvellaShell/0.3.4 CorvellaStore/play")) << play;
  EXPECT_TRUE(shell_user_agent_text(version, StoreChannel::kDirect, ShellPlatform::kWindows)
                  .starts_with("Mozilla/5.0 (Windows NT 10.0"));
}

}  // namespace
}  // namespace corvella::core
