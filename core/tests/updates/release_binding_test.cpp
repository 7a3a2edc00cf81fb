/*
 * Tests how an app package is tied to the release its signature names. parse_release_comment reads
 * a version and a file from a signature's trusted comment, and package_file_name takes the file
 * name from a download URL. check_release_binding accepts a package only when the signed version
 * and file equal the offered ones and the version is newer than kRunning. ReleaseSignatureTest
 * runs the whole path with real minisign signatures through verify_release_signature and
 * verify_package. A last test checks that parse_update_feed takes the file name from the URL.
 */
#include "updates/release_binding.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "minisign_fixture.h"
#include "updates/app_update_feed.h"

namespace corvella::core {
namespace {

constexpr const char* kRunning = "0.3.4";
// kFile is the last segment of kUrl and the file name ReleaseSignatureTest offers.
constexpr const char* kFile = "Corvella-0.3.5-x86_64.AppImage";
constexpr const char* kUrl = "https://download.corvella.app/pkg/Corvella-0.3.5-x86_64.AppImage";

struct CommentCase {
  const char* comment;
  const char* version;  // null: refused with `refusal`
  const char* file;
  const char* refusal;
};

// Lets gtest print a case as its comment text in failure output.
void PrintTo(const CommentCase& c, std::ostream* out) { *out << '"' << c.comment << '"'; }

class ReleaseComment : public ::testing::TestWithParam<CommentCase> {};

TEST_P(ReleaseComment, NamesExactlyOneVersionAndOneFile) {
  // A named version demands success with both fields equal. Otherwise the refusal must match its
  // text exactly.
  const CommentCase& c = GetParam();
  auto parsed = parse_release_comment(c.comment);
  if (c.version) {
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->version, c.version);
    EXPECT_EQ(parsed->file, c.file);
  } else {
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.refusal);
  }
}

// Refusals are compared as whole strings, so these texts must match the parser's wording.
constexpr const char* kTwice = "the update's signature names \"version\" twice";
constexpr const char* kUnnamed = "the update's signature does not name its version and file";
constexpr const char* kEmpty = "the update's signature has an empty field";

// Fields are tab-separated key:value pairs in any order, and other fields are ignored. Keys are
// case-sensitive, and a value splits at its first colon, so it may hold colons and spaces. A
// repeated key is refused even with an equal value. An empty field, trailing tab or empty key is
// refused. The version must be a bare semantic version, and the file must be a non-empty name
// without a slash.
INSTANTIATE_TEST_SUITE_P(
    Comments, ReleaseComment,
    ::testing::Values(
        CommentCase{"file:C.AppImage\tversion:0.3.5", "0.3.5", "C.AppImage", nullptr},
        CommentCase{"version:0.3.5\tfile:C.AppImage", "0.3.5", "C.AppImage", nullptr},
        // The signing tool's own fields come along and are not read.
        CommentCase{"timestamp:1718000000\tfile:C.AppImage\tversion:0.3.5\thashed", "0.3.5",
                    "C.AppImage", nullptr},
        CommentCase{"file:a:b.AppImage\tversion:1.0.0-rc.1+b7", "1.0.0-rc.1+b7", "a:b.AppImage",
                    nullptr},
        CommentCase{"file:My Apps.AppImage\tversion:0.3.5", "0.3.5", "My Apps.AppImage", nullptr},
        // What the signing tool writes when asked for nothing else, and free text.
        CommentCase{"timestamp:1718000000\tfile:C.AppImage\thashed", nullptr, nullptr, kUnnamed},
        CommentCase{"test", nullptr, nullptr, kUnnamed}, CommentCase{"", nullptr, nullptr, kEmpty},
        CommentCase{"file:C.AppImage version:0.3.5", nullptr, nullptr, kUnnamed},
        CommentCase{"File:C.AppImage\tVersion:0.3.5", nullptr, nullptr, kUnnamed},
        // A second version, before or after the first, could be read either way.
        CommentCase{"version:0.3.3\tfile:C.AppImage\tversion:9.9.9", nullptr, nullptr, kTwice},
        CommentCase{"file:C.AppImage\tversion:0.3.5\tversion:0.3.5", nullptr, nullptr, kTwice},
        CommentCase{"file:A\tfile:B\tversion:0.3.5", nullptr, nullptr,
                    "the update's signature names \"file\" twice"},
        CommentCase{"file:C.AppImage\t\tversion:0.3.5", nullptr, nullptr, kEmpty},
        CommentCase{"file:C.AppImage\tversion:0.3.5\t", nullptr, nullptr, kEmpty},
        CommentCase{"file:C.AppImage\t:x\tversion:0.3.5", nullptr, nullptr, kEmpty},
        CommentCase{"file:C.AppImage\tversion:v0.3.5", nullptr, nullptr,
                    "the update's signature names no semantic version"},
        CommentCase{"file:C.AppImage\tversion: 0.3.5", nullptr, nullptr,
                    "the update's signature names no semantic version"},
        CommentCase{"file:\tversion:0.3.5", nullptr, nullptr,
                    "the update's signature names no file name"},
        CommentCase{"file:pkg/C.AppImage\tversion:0.3.5", nullptr, nullptr,
                    "the update's signature names no file name"}));

struct FileNameCase {
  const char* url;
  std::optional<std::string> file;
};

class PackageFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(PackageFileName, IsTheDecodedLastSegment) {
  EXPECT_EQ(package_file_name(GetParam().url), GetParam().file) << GetParam().url;
}

// The last path segment is taken after dropping query and fragment and resolving dot segments,
// then percent escapes are decoded, so My%20Apps becomes My Apps. A URL ending in a slash, one
// without a path, a mailto URL and non-URL text all give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Urls, PackageFileName,
    ::testing::Values(FileNameCase{kUrl, kFile},
                      FileNameCase{"https://d.example/C.AppImage?sig=1#top", "C.AppImage"},
                      FileNameCase{"https://d.example/a/My%20Apps.AppImage", "My Apps.AppImage"},
                      FileNameCase{"https://d.example/a/b/../C.AppImage", "C.AppImage"},
                      FileNameCase{"https://d.example/pkg/", std::nullopt},
                      FileNameCase{"https://d.example", std::nullopt},
                      FileNameCase{"mailto:C.AppImage", std::nullopt},
                      FileNameCase{"not a url", std::nullopt}));

struct BindingCase {
  const char* name;
  // The version and file the signature's comment names, in that order.
  SignedRelease signed_release;
  const char* offered_version;
  const char* offered_file;
  const char* refusal;  // null: bound
};

void PrintTo(const BindingCase& c, std::ostream* out) { *out << c.name; }

class ReleaseBinding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(ReleaseBinding, TakesAPackageOnlyAsTheNewerReleaseItsSignatureNames) {
  const BindingCase& c = GetParam();
  // kRunning is 0.3.4 for every case, so the newer-than rule is always checked against that
  // version.
  auto bound = check_release_binding(c.signed_release, c.offered_version, c.offered_file, kRunning);
  if (!c.refusal) {
    EXPECT_TRUE(bound.ok()) << bound.error();
  } else {
    ASSERT_FALSE(bound.ok());
    EXPECT_EQ(bound.error(), c.refusal);
  }
}

// Versions are compared as exact text, so 0.3.5+build.2 is refused for a signed 0.3.5, and file
// names are compared case-sensitively. The signed version must also rank above 0.3.4 by
// semantic-version precedence. That places 0.3.4-rc.1 below 0.3.4 and 0.3.5-rc.1 above it.
INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseBinding,
    ::testing::Values(
        BindingCase{"as offered", {"0.3.5", kFile}, "0.3.5", kFile, nullptr},
        BindingCase{"a major step", {"1.0.0", "C.AppImage"}, "1.0.0", "C.AppImage", nullptr},
        // An old package offered again under a newer number.
        BindingCase{"replayed under a new number",
                    {"0.3.3", kFile},
                    "9.9.9",
                    kFile,
                    "the update's signature is for version 0.3.3, not 9.9.9"},
        BindingCase{"the same version written otherwise",
                    {"0.3.5", kFile},
                    "0.3.5+build.2",
                    kFile,
                    "the update's signature is for version 0.3.5, not 0.3.5+build.2"},
        BindingCase{"another file of the same version",
                    {"0.3.5", "Corvella-0.3.5-aarch64.AppImage"},
                    "0.3.5",
                    kFile,
                    "the update's signature is for the file Corvella-0.3.5-aarch64.AppImage, not "
                    "Corvella-0.3.5-x86_64.AppImage"},
        BindingCase{"file names differ in case",
                    {"0.3.5", "corvella-0.3.5-x86_64.appimage"},
                    "0.3.5",
                    kFile,
                    "the update's signature is for the file corvella-0.3.5-x86_64.appimage, not "
                    "Corvella-0.3.5-x86_64.AppImage"},
        // Offered and signed alike, but no newer than what runs: a downgrade.
        BindingCase{"the running version",
                    {"0.3.4", kFile},
                    "0.3.4",
                    kFile,
                    "the update's signed version 0.3.4 is not newer than the running 0.3.4"},
        BindingCase{"an older version",
                    {"0.2.9", kFile},
                    "0.2.9",
                    kFile,
                    "the update's signed version 0.2.9 is not newer than the running 0.3.4"},
        BindingCase{"a pre-release of the running version",
                    {"0.3.4-rc.1", kFile},
                    "0.3.4-rc.1",
                    kFile,
                    "the update's signed version 0.3.4-rc.1 is not newer than the running 0.3.4"},
        BindingCase{"a pre-release of the next version",
                    {"0.3.5-rc.1", kFile},
                    "0.3.5-rc.1",
                    kFile,
                    nullptr}));

// The whole road with real signatures: the comment is read only once its global signature
// verifies, before any package byte is looked at.
class ReleaseSignatureTest : public ::testing::Test {
 protected:
  // The keys are ordinary members, so each test gets fresh keys from the minisign tool.
  void SetUp() override { ASSERT_TRUE(key_.ok()) << "the minisign tool is needed"; }

  // The trusted key is passed as the base64 of the whole two-line public-key file, not the bare
  // key line.
  std::string key_file() const { return base64_encode(key_.public_file()); }

  AppRelease offered(const std::string& version, const std::string& signature) const {
    // The offered release always names kUrl and kFile, so only the version and signature vary.
    return AppRelease{version, kUrl, kFile, signature};
  }

  testing::MinisignKey key_;
  testing::MinisignKey other_;
  const std::string package_ = "#!/bin/sh\necho 0.3.5\n";
};

TEST_F(ReleaseSignatureTest, AcceptsThePackageSignedAsTheOfferedRelease) {
  // The trusted comment carries the file and version fields parse_release_comment reads.
  // verify_release_signature passes without the package bytes, and verify_package passes with
  // them.
  auto signature = key_.sign(package_, false, std::string("file:") + kFile + "\tversion:0.3.5");
  EXPECT_TRUE(verify_release_signature(key_file(), offered("0.3.5", signature), kRunning).ok());
  auto verified = verify_package(key_file(), offered("0.3.5", signature), package_, kRunning);
  EXPECT_TRUE(verified.ok()) << verified.error();
}

TEST_F(ReleaseSignatureTest, RefusesAnOldPackageOfferedAsNewerBeforeItsBytes) {
  // Signed as 0.3.3 but offered as 9.9.9. The same binding refusal comes from
  // verify_release_signature, which never sees the bytes, and from verify_package.
  auto signature = key_.sign(package_, false, std::string("file:") + kFile + "\tversion:0.3.3");
  const std::string refusal = "the update's signature is for version 0.3.3, not 9.9.9";
  auto before = verify_release_signature(key_file(), offered("9.9.9", signature), kRunning);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error(), refusal);
  auto after = verify_package(key_file(), offered("9.9.9", signature), package_, kRunning);
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), refusal);
}

TEST_F(ReleaseSignatureTest, AnEditedCommentOrAnotherKeyOrOtherBytesDoNotVerify) {
  const std::string mismatch = "the update's signature does not match the update key";
  auto signature = key_.sign(package_, false, std::string("file:") + kFile + "\tversion:0.3.3");
  std::string edited = signature;
  // 13 is the length of version:0.3.3, and the new text has the same length, so only the version
  // changes. The global signature over the comment then fails, giving the key-mismatch text rather
  // than a binding refusal.
  edited.replace(edited.find("version:0.3.3"), 13, "version:9.9.9");
  EXPECT_EQ(verify_release_signature(key_file(), offered("9.9.9", edited), kRunning).error(),
            mismatch);
  // Signed by a key other than the one key_file() supplies, so it is also a mismatch.
  auto foreign = other_.sign(package_, false, std::string("file:") + kFile + "\tversion:0.3.5");
  EXPECT_EQ(verify_release_signature(key_file(), offered("0.3.5", foreign), kRunning).error(),
            mismatch);
  auto good = key_.sign(package_, false, std::string("file:") + kFile + "\tversion:0.3.5");
  // A correct signature checked against the package with one space appended also fails as a
  // mismatch.
  EXPECT_EQ(verify_package(key_file(), offered("0.3.5", good), package_ + " ", kRunning).error(),
            mismatch);
}

TEST(UpdateFeed, TakesTheFileNameFromTheUrlAndRefusesAUrlWithoutOne) {
  // parse_update_feed accepts this base64 placeholder without verifying it, so only the url field
  // is under test.
  const std::string signature = base64_encode(std::string("untrusted comment: x\n"));
  auto feed = [&](const std::string& url) {
    return parse_update_feed(R"({"version":"0.3.5","platforms":{"linux-x86_64":{"url":")" + url +
                             R"(","signature":")" + signature + R"("}}})");
  };
  auto release = feed(kUrl);
  ASSERT_TRUE(release.ok()) << release.error();
  EXPECT_EQ(release->file_name, kFile);
  // A URL ending in a slash names no file, so the whole feed is refused.
  EXPECT_EQ(feed("https://download.corvella.app/pkg/").error(),
            "the update feed's release url names no file");
}

}  // namespace
}  // namespace corvella::core
