/*
 * Tests how decide_appimage chooses whether the shell runs from an AppImage. It looks at the image
 * path, the mount folder as given and as resolved, the running executable, and whether the image
 * is a regular file. It returns the image path only when each fact checks out and the executable
 * lies strictly inside the folder. Otherwise it names the reason for refusing. path_lies_inside,
 * the segment-wise containment test behind that last rule, is tested on its own.
 */
#include "desktop/appimage_identity.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

// A shell started by the AppImage runtime: the image file, its mount, the program inside it.
AppImageFacts own_image() {
  // Every case starts from a consistent set of facts in which the executable lies two folders
  // below the mount.
  AppImageFacts facts;
  facts.appimage = "/home/ada/Apps/Corvella-0.3.4-x86_64.AppImage";
  facts.appdir = "/tmp/.mount_CorvelAbc123";
  facts.appdir_resolved = "/tmp/.mount_CorvelAbc123";
  facts.executable = "/tmp/.mount_CorvelAbc123/usr/bin/corvella";
  facts.appimage_is_regular_file = true;
  return facts;
}

// change alters the default facts for one case. A missing refusal means the call must succeed.
struct IdentityCase {
  const char* name;
  void (*change)(AppImageFacts&);
  std::optional<NotAnAppImage> refusal;  // nothing: the image file is the answer
};

// Lets gtest show the case name instead of the raw bytes of the struct.
void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.name; }

class DecideAppImage : public testing::TestWithParam<IdentityCase> {};

TEST_P(DecideAppImage, TrustsTheVariablesOnlyFromInsideTheirFolder) {
  AppImageFacts facts = own_image();
  GetParam().change(facts);
  auto decided = decide_appimage(facts);
  if (!GetParam().refusal) {
    ASSERT_TRUE(decided.ok());
    // On success the answer is the APPIMAGE path itself, unchanged.
    EXPECT_EQ(decided.value(), *facts.appimage);
  } else {
    ASSERT_FALSE(decided.ok());
    EXPECT_EQ(decided.error(), *GetParam().refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Facts, DecideAppImage,
    testing::Values(
        IdentityCase{"own image", [](AppImageFacts&) {}, std::nullopt},
        IdentityCase{"folder given with a final slash",
                     [](AppImageFacts& f) { f.appdir = "/tmp/.mount_CorvelAbc123/"; },
                     std::nullopt},
        IdentityCase{"folder reached through a link",
                     [](AppImageFacts& f) {
                       // The containment check uses the resolved folder, so a linked path still
                       // passes.
                       f.appdir = "/run/link-to-mount";
                       f.appdir_resolved = "/tmp/.mount_CorvelAbc123";
                     },
                     std::nullopt},
        IdentityCase{"extracted image run from its folder",
                     [](AppImageFacts& f) {
                       // The executable may sit directly in the folder, not only in a subfolder.
                       f.appdir = f.appdir_resolved = "/tmp/appimage_extracted_5f";
                       f.executable = "/tmp/appimage_extracted_5f/corvella";
                     },
                     std::nullopt},
        IdentityCase{"no APPIMAGE", [](AppImageFacts& f) { f.appimage.reset(); },
                     NotAnAppImage::kNoAppImage},
        IdentityCase{"empty APPIMAGE", [](AppImageFacts& f) { f.appimage = ""; },
                     NotAnAppImage::kNoAppImage},
        IdentityCase{"relative APPIMAGE",
                     [](AppImageFacts& f) { f.appimage = "Corvella.AppImage"; },
                     NotAnAppImage::kAppImageRelative},
        IdentityCase{"APPIMAGE names no regular file",
                     [](AppImageFacts& f) { f.appimage_is_regular_file = false; },
                     NotAnAppImage::kAppImageNotAFile},
        IdentityCase{"APPIMAGE without APPDIR",
                     [](AppImageFacts& f) {
                       // APPDIR is optional in the facts; without it the image is refused.
                       f.appdir.reset();
                       f.appdir_resolved.reset();
                     },
                     NotAnAppImage::kNoAppDir},
        IdentityCase{"empty APPDIR", [](AppImageFacts& f) { f.appdir = ""; },
                     NotAnAppImage::kNoAppDir},
        IdentityCase{"relative APPDIR", [](AppImageFacts& f) { f.appdir = ".mount_CorvelAbc123"; },
                     NotAnAppImage::kAppDirRelative},
        IdentityCase{"APPDIR that does not exist",
                     [](AppImageFacts& f) { f.appdir_resolved.reset(); },
                     NotAnAppImage::kAppDirMissing},
        IdentityCase{"APPDIR at the root",
                     [](AppImageFacts& f) { f.appdir = f.appdir_resolved = "/"; },
                     NotAnAppImage::kAppDirIsRoot},
        IdentityCase{"APPDIR resolving to the root",
                     [](AppImageFacts& f) {
                       f.appdir = "/tmp/..";
                       f.appdir_resolved = "/";
                     },
                     NotAnAppImage::kAppDirIsRoot},
        IdentityCase{"executable unknown", [](AppImageFacts& f) { f.executable.reset(); },
                     NotAnAppImage::kExecutableUnknown},
        // The fault this rule exists for: another image's variables, inherited by a shell that
        // runs from its own folder.
        IdentityCase{"inherited from another image",
                     [](AppImageFacts& f) {
                       f.appimage = "/home/ada/Apps/Browser.AppImage";
                       f.appdir = f.appdir_resolved = "/tmp/.mount_BrowseXyz";
                       f.executable = "/home/ada/build/corvella";
                     },
                     NotAnAppImage::kOutsideAppDir},
        IdentityCase{
            "a sibling mount whose name extends ours",
            [](AppImageFacts& f) { f.executable = "/tmp/.mount_CorvelAbc1234/usr/bin/corvella"; },
            NotAnAppImage::kOutsideAppDir},
        IdentityCase{"the folder itself as the executable",
                     [](AppImageFacts& f) { f.executable = "/tmp/.mount_CorvelAbc123"; },
                     NotAnAppImage::kOutsideAppDir},
        IdentityCase{
            "an executable that climbs out of the folder",
            [](AppImageFacts& f) { f.executable = "/tmp/.mount_CorvelAbc123/../corvella"; },
            NotAnAppImage::kOutsideAppDir}));

struct InsideCase {
  const char* folder;
  const char* path;
  bool inside;
};

class PathLiesInside : public testing::TestWithParam<InsideCase> {};

// Repeated slashes and "." segments are ignored and a trailing slash on the folder is allowed. An
// equal path, a path with "..", or a relative folder or path is never inside.
TEST_P(PathLiesInside, ComparesWholeSegments) {
  EXPECT_EQ(path_lies_inside(GetParam().folder, GetParam().path), GetParam().inside)
      << GetParam().folder << " / " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathLiesInside,
    testing::Values(InsideCase{"/a/b", "/a/b/c", true}, InsideCase{"/a/b/", "/a/b/c/d", true},
                    InsideCase{"/a//b", "/a/b/c", true}, InsideCase{"/a/b", "/a/b", false},
                    InsideCase{"/a/b", "/a/b/", false}, InsideCase{"/a/b", "/a/bc", false},
                    InsideCase{"/a/b", "/a", false}, InsideCase{"/a/b", "/a/b/../c", false},
                    InsideCase{"/a/b", "/a/./b/c", true}, InsideCase{"a/b", "a/b/c", false},
                    InsideCase{"/a/b", "a/b/c", false}, InsideCase{"/", "/a", true}));

}  // namespace
}  // namespace corvella::core
