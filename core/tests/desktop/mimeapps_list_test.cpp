/*
 * Tests update_mimeapps, which takes the text of a mimeapps.list file and the handler's desktop
 * file name and returns the new text to write, or nothing when the file should be left as it is.
 * The parameterised cases cover the whole edit: a handler the user removed stays removed, the
 * handler is appended to an existing Added Associations list, a default is set only where no
 * program is named, and missing sections are added at the end. The helper tests below check the
 * list readers that the edit relies on.
 */
#include "desktop/mimeapps_list.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

// The desktop file name every case offers; the key x-scheme-handler/corvella is not passed in, yet
// every expected text uses it.
constexpr const char* kOurs = "corvella-handler.desktop";

// One file edit; its name becomes the gtest case suffix, so each must be unique and hold only
// letters, digits and underscores.
struct EditCase {
  const char* name;
  std::string before;
  std::optional<std::string> after;  // nothing: the file stays as it is
};

class UpdateMimeapps : public testing::TestWithParam<EditCase> {};

TEST_P(UpdateMimeapps, OffersTheHandlerWithoutOverridingTheUser) {
  EXPECT_EQ(update_mimeapps(GetParam().before, kOurs), GetParam().after);
}

// Names each instantiated case after its EditCase, so a failure reads as
// Files/UpdateMimeapps.NoFile rather than an index.
std::string case_name(const testing::TestParamInfo<EditCase>& info) { return info.param.name; }

// An empty file gets both sections, Added Associations first, separated by a blank line. In an
// existing section the key line goes right after the header and the other lines keep their order.
// A missing section is appended after a blank line. CRLF input that needs a change is written back
// with LF alone, but input needing no change is not rewritten. Headers match case-sensitively, and
// a key line counts wherever it stands in its section. An empty value, or one of only semicolons,
// counts as no default and is replaced, keeping the line's indentation.
INSTANTIATE_TEST_SUITE_P(
    Files, UpdateMimeapps,
    testing::Values(
        EditCase{"NoFile", "",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n\n"
                 "[Default Applications]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"},
        EditCase{"RemovedByTheUser",
                 "[Removed Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n",
                 std::nullopt},
        EditCase{"RemovedAmongOthers",
                 "[Removed Associations]\nx-scheme-handler/corvella = a.desktop ; "
                 "corvella-handler.desktop\n[Added Associations]\n",
                 std::nullopt},
        EditCase{"AnotherProgramOffered",
                 "[Added Associations]\nx-scheme-handler/corvella=other.desktop;\n"
                 "[Default Applications]\nx-scheme-handler/corvella=other.desktop;\n",
                 "[Added Associations]\nx-scheme-handler/corvella=other.desktop;corvella-handler."
                 "desktop;\n[Default Applications]\nx-scheme-handler/corvella=other.desktop;\n"},
        EditCase{"AlreadyListedWithAnyDefault",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "[Default Applications]\nx-scheme-handler/corvella=other.desktop\n",
                 std::nullopt},
        EditCase{"EmptyDefault",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "[Default Applications]\nx-scheme-handler/corvella=\n",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "[Default Applications]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"},
        EditCase{"DefaultOfSemicolonsOnly",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "[Default Applications]\n  x-scheme-handler/corvella=;; \n",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "[Default Applications]\n  x-scheme-handler/corvella=corvella-handler.desktop;\n"},
        EditCase{"OtherKeysAndSectionsKept",
                 "# mine\n[Default Applications]\ntext/html=firefox.desktop\n\n[Other]\nx=1\n",
                 "# mine\n[Default Applications]\nx-scheme-handler/corvella=corvella-handler."
                 "desktop;\ntext/html=firefox.desktop\n\n[Other]\nx=1\n\n[Added Associations]\n"
                 "x-scheme-handler/corvella=corvella-handler.desktop;\n"},
        EditCase{"CrlfWrittenBackWithLineFeeds",
                 "[Added Associations]\r\nimage/png=eog.desktop;\r\n",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "image/png=eog.desktop;\n\n[Default Applications]\n"
                 "x-scheme-handler/corvella=corvella-handler.desktop;\n"},
        EditCase{"CrlfNeedingNoChange",
                 "[Added Associations]\r\nx-scheme-handler/corvella=corvella-handler.desktop;\r\n"
                 "[Default Applications]\r\nx-scheme-handler/corvella=x.desktop;\r\n",
                 std::nullopt},
        EditCase{"LowerCaseHeadersAreOtherSections",
                 "[added associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "[default applications]\nx-scheme-handler/corvella=x.desktop;\n",
                 "[added associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "[default applications]\nx-scheme-handler/corvella=x.desktop;\n\n"
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n\n"
                 "[Default Applications]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"},
        EditCase{"SecondKeyLineCounts",
                 "[Added Associations]\nx-scheme-handler/corvella=a.desktop;\n"
                 "x-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "[Default Applications]\nx-scheme-handler/corvella=a.desktop;\n",
                 std::nullopt},
        EditCase{"SimilarNamesDoNotCount",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop.old;\n"
                 "[Default Applications]\nx-scheme-handler/corvellax=a.desktop;\n",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop.old;"
                 "corvella-handler.desktop;\n[Default Applications]\n"
                 "x-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "x-scheme-handler/corvellax=a.desktop;\n"},
        EditCase{"KeyWithoutEqualsIsNoKeyLine", "[Added Associations]\nx-scheme-handler/corvella\n",
                 "[Added Associations]\nx-scheme-handler/corvella=corvella-handler.desktop;\n"
                 "x-scheme-handler/corvella\n\n[Default Applications]\n"
                 "x-scheme-handler/corvella=corvella-handler.desktop;\n"}),
    case_name);

// Items are trimmed and empty ones skipped, so " ; ;b.desktop;c.desktop" yields b.desktop, while
// ";;" or "" yields no handler.
TEST(FirstHandler, SkipsEmptyItems) {
  EXPECT_EQ(first_handler(" ; ;b.desktop;c.desktop"), "b.desktop");
  EXPECT_EQ(first_handler(";;"), std::nullopt);
  EXPECT_EQ(first_handler(""), std::nullopt);
}

// Items are trimmed before comparing, but the comparison is case-sensitive, so B.desktop does not
// match b.desktop.
TEST(ListsHandler, ComparesTrimmedItemsExactly) {
  EXPECT_TRUE(lists_handler("a.desktop; b.desktop ;", "b.desktop"));
  EXPECT_FALSE(lists_handler("B.desktop;", "b.desktop"));
  EXPECT_FALSE(lists_handler(";;", "b.desktop"));
}

// A key line above the first header belongs to no section, so only the empty value inside Added
// Associations is read and a.desktop is not found.
TEST(SectionListsHandler, IgnoresLinesBeforeTheFirstHeader) {
  const std::string text =
      "x-scheme-handler/corvella=a.desktop;\n[Added Associations]\nx-scheme-handler/corvella=\n";
  EXPECT_FALSE(section_lists_handler(text, kAddedAssociations, "a.desktop"));
  // The header may carry surrounding spaces, and a last line without a line feed is still read.
  EXPECT_TRUE(section_lists_handler("  [Added Associations]  \nx-scheme-handler/corvella=a.desktop",
                                    kAddedAssociations, "a.desktop"));
}

}  // namespace
}  // namespace corvella::core
