/*
 * Tests the rewriting of a desktop entry so the one "Exec=" line of the form Exec="<absolute
 * path>" %u loses its quotes. unquote_exec_line handles a single line and reports whether it
 * changed. unquote_exec_lines applies it across an entry, and handler_entry_name builds the
 * entry's file name.
 */
#include "desktop/handler_entry.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

struct UnquoteCase {
  const char* line;
  const char* expected;
};

class UnquoteExecLine : public testing::TestWithParam<UnquoteCase> {};

TEST_P(UnquoteExecLine, RemovesQuotesOnlyAroundAPlainAbsolutePath) {
  const UnquoteCase& c = GetParam();
  ExecLine result = unquote_exec_line(c.line);
  EXPECT_EQ(result.text, c.expected);
  // changed is true exactly when the returned text differs from the input.
  EXPECT_EQ(result.changed, std::string(c.line) != c.expected);
}

// The quotes are dropped only when "Exec=" is exactly cased and followed directly by a quoted
// absolute path, then a single space and a lowercase %u ending the line. A trailing space, a
// carriage return, %U or a leading space keeps the line as it was.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnquoteExecLine,
    testing::Values(UnquoteCase{R"(Exec="/opt/Corvella-0.3.4_x86+64.AppImage" %u)",
                                "Exec=/opt/Corvella-0.3.4_x86+64.AppImage %u"},
                    UnquoteCase{R"(Exec="/" %u)", "Exec=/ %u"},
                    // Shorter than ten bytes, an empty or relative path, or no %u: as it was.
                    UnquoteCase{R"(Exec="" %u)", R"(Exec="" %u)"},
                    UnquoteCase{R"(Exec=" %u)", R"(Exec=" %u)"},
                    UnquoteCase{R"(Exec="opt/app" %u)", R"(Exec="opt/app" %u)"},
                    UnquoteCase{R"(Exec="/opt/app")", R"(Exec="/opt/app")"},
                    UnquoteCase{R"(Exec="/opt/app" %U)", R"(Exec="/opt/app" %U)"},
                    UnquoteCase{R"(Exec="/opt/app" %u )", R"(Exec="/opt/app" %u )"},
                    UnquoteCase{R"(Exec= "/opt/app" %u)", R"(Exec= "/opt/app" %u)"},
                    UnquoteCase{R"(exec="/opt/app" %u)", R"(exec="/opt/app" %u)"},
                    // Anything a shell or the Exec parser would read differently keeps the quotes.
                    UnquoteCase{R"(Exec="/opt/my app" %u)", R"(Exec="/opt/my app" %u)"},
                    UnquoteCase{R"(Exec="/opt/a\"b" %u)", R"(Exec="/opt/a\"b" %u)"},
                    UnquoteCase{R"(Exec="/opt/$HOME" %u)", R"(Exec="/opt/$HOME" %u)"},
                    UnquoteCase{R"(Exec="/opt/a\\b" %u)", R"(Exec="/opt/a\\b" %u)"},
                    UnquoteCase{R"(Exec="/opt/a;rm" %u)", R"(Exec="/opt/a;rm" %u)"},
                    UnquoteCase{R"(Exec="/opt/a%%b" %u)", R"(Exec="/opt/a%%b" %u)"},
                    UnquoteCase{"Exec=\"/opt/caf\xc3\xa9\" %u", "Exec=\"/opt/caf\xc3\xa9\" %u"},
                    UnquoteCase{"Exec=\"/opt/app\" %u\r", "Exec=\"/opt/app\" %u\r"},
                    UnquoteCase{"Name=Corvella", "Name=Corvella"}));

// Every other line and the final line feed pass through byte for byte.
TEST(UnquoteExecLines, ChangesOnlyTheExecLineAndKeepsTheFinalLineFeed) {
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=Corvella\nExec=\"/opt/Corvella.AppImage\" "
      "%u\nMimeType=x-scheme-handler/corvella;\n";
  EXPECT_EQ(unquote_exec_lines(entry),
            "[Desktop Entry]\nType=Application\nName=Corvella\nExec=/opt/Corvella.AppImage "
            "%u\nMimeType=x-scheme-handler/corvella;\n");
}

// nullopt here means no line changed. A path with a space is kept quoted, and CRLF lines keep
// their \r, so they never match.
TEST(UnquoteExecLines, LeavesAnEntryWithASpaceInThePathOrCrlfLinesAlone) {
  EXPECT_EQ(unquote_exec_lines("[Desktop Entry]\nExec=\"/opt/my apps/C.AppImage\" %u\n"),
            std::nullopt);
  EXPECT_EQ(unquote_exec_lines("[Desktop Entry]\r\nExec=\"/opt/C.AppImage\" %u\r\n"), std::nullopt);
}

// The name is the program name plus "-handler.desktop". An empty program name is not refused.
TEST(HandlerEntryName, FollowsTheProgramName) {
  EXPECT_EQ(handler_entry_name("corvella"), "corvella-handler.desktop");
  EXPECT_EQ(handler_entry_name(""), "-handler.desktop");
}

}  // namespace
}  // namespace corvella::core
