/*
 * Checks how parse_window_label sorts a label into launcher, tool, app or none, and which slug it
 * keeps. Also checks that tool_window_label builds a label that parses back to the same tool slug.
 */
#include "windows/window_label.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

TEST(WindowLabelTest, Labels) {
  using Kind = WindowKind::Kind;
  struct Case {
    std::string label;
    Kind kind;
    std::string slug;
  };
  // Only the exact "_launcher" is the launcher. "_tool-" needs a valid slug after it. Uppercase, a
  // doubled prefix, an empty label and a trailing NUL byte are all refused.
  const Case cases[] = {
      {"_launcher", Kind::kLauncher, ""},
      {"_tool-calc", Kind::kTool, "calc"},
      {"_tool-u-4bc9", Kind::kTool, "u-4bc9"},
      {"notes", Kind::kApp, "notes"},
      {"u-4bc9", Kind::kApp, "u-4bc9"},
      {"_tool-", Kind::kNone, ""},
      {"_tool-Calc", Kind::kNone, ""},
      {"_tool-_tool-calc", Kind::kNone, ""},
      {"_launcher2", Kind::kNone, ""},
      {"_launche", Kind::kNone, ""},
      {"Notes", Kind::kNone, ""},
      {"xn--notes", Kind::kNone, ""},
      {"", Kind::kNone, ""},
      {std::string("_launcher\0", 10), Kind::kNone, ""},
  };
  for (const Case& c : cases) {
    const WindowKind kind = parse_window_label(c.label);
    EXPECT_EQ(kind.kind, c.kind) << c.label;
    // An empty expected slug means no slug at all, so the launcher and every refused label must
    // carry none.
    EXPECT_EQ(kind.slug.has_value(), !c.slug.empty()) << c.label;
    if (kind.slug) {
      EXPECT_EQ(kind.slug->text(), c.slug) << c.label;
    }
  }
}

// Round trip: the label built for the slug "calc" must parse as a tool whose slug equals the one
// it was built from.
TEST(WindowLabelTest, ToolLabelReadsBack) {
  const auto slug = parse_app_slug("calc");
  ASSERT_TRUE(slug);
  EXPECT_EQ(tool_window_label(*slug), "_tool-calc");
  const WindowKind kind = parse_window_label(tool_window_label(*slug));
  EXPECT_TRUE(kind.is_tool());
  EXPECT_EQ(kind.slug, slug);
}

}  // namespace
}  // namespace corvella::core
