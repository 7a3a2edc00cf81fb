/*
 * Checks the launcher-update verification rules one verdict at a time. ManifestTest makes two
 * throw-away Minisign keys once per suite and builds a verify context that trusts only key_. It
 * reduces each verify_manifest result to "ok" or the outcome's name, so each case is just a
 * manifest edit plus the expected name. Free tests then cover check_newer's sequence rules,
 * classify_bundle_path, and check_file_content on each bundle file kind. There a FileEntry is
 * built to match the bytes, so only the content rules decide.
 */
#include "updates/launcher_manifest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "bundle_fixture.h"

namespace corvella::core {
namespace {

using testing::kNow;
using testing::kRunning;
using testing::MinisignKey;
using Json = nlohmann::ordered_json;
using Outcome = LauncherUpdateOutcome;

class ManifestTest : public ::testing::Test {
 protected:
  // Each key runs the external minisign tool, so the keys are made once per suite rather than once
  // per test.
  static void SetUpTestSuite() {
    key_ = new MinisignKey;
    other_ = new MinisignKey;
    ASSERT_TRUE(key_->ok() && other_->ok()) << "the minisign tool is needed";
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
  }

  // Trusts key_ alone and fixes the running shell version and the clock to kRunning and kNow, so
  // time and version cases repeat exactly. Only the store channel varies.
  VerifyContext context(StoreChannel channel = StoreChannel::kDirect) const {
    auto settings = testing::settings_for(key_->key_text());
    settings.store_channel = channel;
    return make_verify_context(settings, kRunning, kNow);
  }

  // The outcome's name, or "ok".
  std::string verdict(const VerifyContext& ctx, const std::string& manifest,
                      const std::string& signature) const {
    auto result = verify_manifest(ctx, manifest, signature);
    return result ? "ok" : std::string(outcome_text(result.error()));
  }
  // Signs the exact bytes dump() produces, so the signature covers what is verified. Edits made
  // after signing are left to SignatureRules.
  std::string verdict_signed(const Json& manifest) const {
    auto text = manifest.dump();
    return verdict(context(), text, key_->sign(text));
  }

  // Static so the keys outlive each fixture object. They are created in SetUpTestSuite and deleted
  // in TearDownTestSuite.
  static MinisignKey* key_;
  static MinisignKey* other_;
};

MinisignKey* ManifestTest::key_ = nullptr;
MinisignKey* ManifestTest::other_ = nullptr;

// A valid manifest of sequence 10 over the fixture's small bundle. Every case starts from a fresh
// copy.
Json good() { return testing::manifest_for(testing::small_bundle(), 10); }

// Replaces the file list with the given paths and sizes. Each digest is 64 lower-case 'a'
// characters, which meets the digest format. verify_manifest never sees file bytes, so only the
// path and size rules decide.
Json with_files(std::vector<std::pair<std::string, std::uint64_t>> files) {
  Json manifest = good();
  manifest["files"] = Json::array();
  for (auto& [path, size] : files)
    manifest["files"].push_back({{"path", path}, {"size", size}, {"sha256", std::string(64, 'a')}});
  return manifest;
}

// One edit applied to good() and the outcome name it must produce.
struct FieldCase {
  const char* name;
  std::function<void(Json&)> change;
  const char* expected;
};

TEST_F(ManifestTest, FieldRulesInTheirOrder) {
  // The cases pin the edges. Sequence 2^53-1 is accepted, while 0 and 2^53 are refused. Sizes must
  // be JSON integers, unknown keys are refused and revoke must be present. expires may lie at most
  // 15552000 seconds after issued and must be later than it, and expires equal to kNow is already
  // Expired.
  const std::vector<FieldCase> cases = {
      {"unchanged", [](Json&) {}, "ok"},
      {"sequence 0", [](Json& m) { m["sequence"] = 0; }, "Manifest"},
      {"sequence 2^53", [](Json& m) { m["sequence"] = 9007199254740992ULL; }, "Manifest"},
      {"sequence 2^53-1", [](Json& m) { m["sequence"] = 9007199254740991ULL; }, "ok"},
      {"format 2", [](Json& m) { m["format"] = 2; }, "Manifest"},
      {"kind in capitals", [](Json& m) { m["kind"] = "Corvella-Launcher-Update"; }, "Manifest"},
      {"extra key", [](Json& m) { m["note"] = "hi"; }, "Manifest"},
      {"size as float", [](Json& m) { m["files"][0]["size"] = 10.0; }, "Manifest"},
      {"revoke missing", [](Json& m) { m.erase("revoke"); }, "Manifest"},
      {"longest validity",
       [](Json& m) { m["expires"] = m["issued"].get<std::uint64_t>() + 15552000; }, "ok"},
      {"validity too long",
       [](Json& m) { m["expires"] = m["issued"].get<std::uint64_t>() + 15552001; }, "Manifest"},
      {"issued equals expires", [](Json& m) { m["expires"] = m["issued"]; }, "Manifest"},
      {"now at expiry", [](Json& m) { m["expires"] = kNow; }, "Expired"},
      {"issued a day ahead",
       [](Json& m) {
         // issued is 86400 seconds past kNow, which the next case shows is the most tolerated.
         // expires stays later than issued, so only the clock rule is exercised.
         m["issued"] = kNow + 86400;
         m["expires"] = kNow + 90000;
       },
       "ok"},
      {"issued a day and a second ahead",
       [](Json& m) {
         // One second beyond that tolerance turns the verdict into Expired rather than Manifest.
         m["issued"] = kNow + 86401;
         m["expires"] = kNow + 90000;
       },
       "Expired"},
      {"stores play and direct",
       [](Json& m) {
         // Store names are matched exactly, so lower-case play and direct pass while Direct below
         // answers Store in this direct context.
         m["stores"] = {"play", "direct"};
       },
       "ok"},
      {"store in capitals", [](Json& m) { m["stores"] = {"Direct"}; }, "Store"},
      {"revoke without files ignores shell",
       [](Json& m) {
         // A revocation must carry an empty file list, and its shell bounds are not checked, so
         // even the malformed min "x" is accepted.
         m["revoke"] = true;
         m["files"] = Json::array();
         m["shell"] = {{"min", "x"}, {"max", "9.9.9"}};
       },
       "ok"},
      {"revoke with a file", [](Json& m) { m["revoke"] = true; }, "Manifest"},
      {"revoke for another store",
       [](Json& m) {
         // The store rule applies to revocations too: a revocation naming only play answers Store
         // in a direct context.
         m["revoke"] = true;
         m["files"] = Json::array();
         m["stores"] = {"play"};
       },
       "Store"},
      {"running version is both bounds",
       [](Json& m) {
         // The running version equals both bounds here, so each bound is inclusive.
         m["shell"] = {{"min", "0.3.4"}, {"max", "0.3.4"}};
       },
       "ok"},
      {"shell too old",
       [](Json& m) {
         // A min above the running version answers Shell.
         m["shell"] = {{"min", "0.3.5"}, {"max", "0.4.0"}};
       },
       "Shell"},
      {"bound of two parts",
       [](Json& m) {
         // Bounds need three parts. A two-part bound is a format error (Manifest), not a Shell
         // refusal.
         m["shell"] = {{"min", "0.3"}, {"max", "0.4.0"}};
       },
       "Manifest"},
      {"no files", [](Json& m) { m["files"] = Json::array(); }, "Manifest"},
      {"upper-case digest",
       [](Json& m) {
         // Digests must be lower-case hex, so upper-casing the good digest makes the manifest
         // malformed.
         auto digest = m["files"][0]["sha256"].get<std::string>();
         for (auto& c : digest) c = static_cast<char>(std::toupper(c));
         m["files"][0]["sha256"] = digest;
       },
       "Manifest"},
  };
  // Each case edits its own copy of good(), so edits never leak between cases. The case name is
  // printed on failure.
  for (const auto& test : cases) {
    Json manifest = good();
    test.change(manifest);
    EXPECT_EQ(verdict_signed(manifest), test.expected) << test.name;
  }
}

TEST_F(ManifestTest, FileListRules) {
  // kMax is the largest single size accepted: kMax + 1 and a size of 0 both answer TooBig. Five
  // files of kMax each also answer TooBig, so a limit on the sum applies as well.
  const std::uint64_t kMax = 4194304;
  // a/b/c/d.js passes while a/b/c/d/e.js answers Path. Adding App.js beside app.js answers Path. A
  // list without index.html is Manifest rather than Path, and sw.js answers Path.
  const std::vector<std::pair<Json, const char*>> cases = {
      {with_files({{"index.html", 10}, {"a/b/c/d.js", 10}}), "ok"},
      {with_files({{"index.html", 10}, {"a/b/c/d/e.js", 10}}), "Path"},
      {with_files({{"index.html", 10}, {"app.js", 10}, {"App.js", 10}}), "Path"},
      {with_files({{"app.js", 10}}), "Manifest"},
      {with_files({{"index.html", 0}}), "TooBig"},
      {with_files({{"index.html", kMax}}), "ok"},
      {with_files({{"index.html", kMax + 1}}), "TooBig"},
      {with_files(
           {{"index.html", kMax}, {"a.js", kMax}, {"b.js", kMax}, {"c.js", kMax}, {"d.js", kMax}}),
       "TooBig"},
      {with_files({{"index.html", 10}, {"sw.js", 10}}), "Path"},
  };
  for (const auto& [manifest, expected] : cases)
    EXPECT_EQ(verdict_signed(manifest), expected) << manifest["files"].dump();
}

// Every signature fault collapses into the single outcome Signature. That covers an untrusted key,
// a legacy-mode signature, one byte appended to the manifest, an edited comment, text that does
// not parse, a 4097-byte string and bytes that are not UTF-8.
TEST_F(ManifestTest, SignatureRules) {
  const std::string text = good().dump();
  const std::string signature = key_->sign(text);
  EXPECT_EQ(verdict(context(), text, signature), "ok");
  EXPECT_EQ(verdict(context(), text, other_->sign(text)), "Signature") << "untrusted key";
  EXPECT_EQ(verdict(context(), text, key_->sign(text, true)), "Signature") << "legacy";
  EXPECT_EQ(verdict(context(), text + " ", signature), "Signature") << "other bytes";
  // The trusted comment is covered by the global signature.
  std::string edited = signature;
  // 18 is the length of the searched marker, newline included, so the first four characters of the
  // comment are overwritten. The default comment "test bundle" becomes "TEST bundle" while the
  // other signature lines stay as the tool wrote them.
  edited.replace(edited.find("\ntrusted comment: ") + 18, 4, "TEST");
  EXPECT_EQ(verdict(context(), text, edited), "Signature") << "edited trusted comment";
  EXPECT_EQ(verdict(context(), text, "not a signature"), "Signature");
  EXPECT_EQ(verdict(context(), text, std::string(4097, 'x')), "Signature");
  EXPECT_EQ(verdict(context(), text, "\xff\xfe"), "Signature");
}

TEST_F(ManifestTest, EitherOfTwoTrustedKeysVerifies) {
  // settings_for splits a comma-joined key list. The ASSERT checks that both keys were taken
  // before a signature from either one is tried.
  auto settings = testing::settings_for(key_->key_text() + "," + other_->key_text());
  ASSERT_EQ(settings.keys.keys.size(), 2u);
  auto ctx = make_verify_context(settings, kRunning, kNow);
  const std::string text = good().dump();
  EXPECT_EQ(verdict(ctx, text, key_->sign(text)), "ok");
  EXPECT_EQ(verdict(ctx, text, other_->sign(text)), "ok");
}

// Padding with spaces to exactly kManifestCap still parses and verifies. One byte more answers
// TooBig even with the unparseable signature "bad", so the size cap is checked before the
// signature.
TEST_F(ManifestTest, SizeCapsComeBeforeTheSignature) {
  std::string text = good().dump();
  text.resize(kManifestCap, ' ');
  EXPECT_EQ(verdict(context(), text, key_->sign(text)), "ok");
  std::string longer = text + " ";
  EXPECT_EQ(verdict(context(), longer, "bad"), "TooBig");
}

// Off outranks every other outcome. An appstore context refuses a correctly signed manifest, and a
// play context answers Off without reading the signature. A context with no trusted key answers
// Off even for a manifest over kManifestCap.
TEST_F(ManifestTest, OffContextsAnswerOffFirst) {
  const std::string text = good().dump();
  EXPECT_EQ(verdict(context(StoreChannel::kAppstore), text, key_->sign(text)), "Off");
  EXPECT_EQ(verdict(context(StoreChannel::kPlay), text, "bad"), "Off");
  auto keyless = make_verify_context(testing::settings_for(""), kRunning, kNow);
  EXPECT_EQ(verdict(keyless, std::string(kManifestCap + 1, ' '), "bad"), "Off");
}

TEST(CheckNewer, SequenceRules) {
  MinisignKey key;
  ASSERT_TRUE(key.ok());
  // The 7 given to settings_for acts as the embedded sequence. A sequence must exceed the highest
  // installed one and be absent from the failed list, and an update must also exceed 7.
  auto ctx = make_verify_context(testing::settings_for(key.key_text(), 7), kRunning, kNow);
  auto text = [&](std::uint64_t highest, std::vector<std::uint64_t> failed, std::uint64_t seq,
                  bool revoke) {
    auto result = check_newer(ctx, highest, failed, seq, revoke);
    return result ? std::string("go") : std::string(outcome_text(result.error()));
  };
  // highest 9 with sequence 9 is NotNewer. A sequence listed as failed (9) is NotNewer even though
  // highest is only 3.
  EXPECT_EQ(text(9, {}, 9, false), "NotNewer");
  EXPECT_EQ(text(3, {9}, 9, false), "NotNewer");
  // Sequence 7 equals the embedded value, so an update answers EmbeddedNewer. A revocation at 7
  // goes, and an update at 8 goes.
  EXPECT_EQ(text(3, {}, 7, false), "EmbeddedNewer");
  EXPECT_EQ(text(3, {}, 7, true), "go");
  EXPECT_EQ(text(3, {}, 8, false), "go");
  auto off = make_verify_context(testing::settings_for(""), kRunning, kNow);
  // A context with no trusted key does not report go.
  EXPECT_FALSE(check_newer(off, 0, {}, 8, false));
}

TEST(BundlePaths, Classification) {
  // Extensions are matched case-sensitively, and only the listed ones map to kinds (.jpeg and .map
  // are refused). index.html is the only Html path and only at the root. Service-worker names are
  // refused in any case and folder. Leading or trailing or doubled slashes, dot-ended folders,
  // '..', a leading dash and spaces are refused. 157 a's plus .js (160 characters) passes, while
  // 158 plus .js (161) is refused.
  const std::vector<std::pair<std::string, std::optional<BundleFileKind>>> cases = {
      {"index.html", BundleFileKind::Html},
      {"assets/index-0123.js", BundleFileKind::Text},
      {"a/b/c/d.css", BundleFileKind::Text},
      {"data.json", BundleFileKind::Text},
      {"icons/icon.png", BundleFileKind::Png},
      {"photo.jpg", BundleFileKind::Jpeg},
      {"photo.webp", BundleFileKind::Webp},
      {"_fonts/inter.woff2", BundleFileKind::Woff2},
      {"a/b/c/d/e.js", std::nullopt},
      {"app.JS", std::nullopt},
      {"assets/icon-0123.svg", BundleFileKind::Svg},
      {"icon.SVG", std::nullopt},
      {"photo.jpeg", std::nullopt},
      {"app.js.map", std::nullopt},
      {"manifest.webmanifest", BundleFileKind::Text},
      {"manifest.WebManifest", std::nullopt},
      {"other.html", std::nullopt},
      {"sub/index.html", std::nullopt},
      {"Index.html", std::nullopt},
      {"sw.js", std::nullopt},
      {"deep/Service-Worker.JS", std::nullopt},
      {"deep/SW.js", std::nullopt},
      {"-app.js", std::nullopt},
      {"a..b.js", std::nullopt},
      {"assets./a.js", std::nullopt},
      {"/index.html", std::nullopt},
      {"assets//a.js", std::nullopt},
      {"assets/a.js/", std::nullopt},
      {"noextension", std::nullopt},
      {"sp ace.js", std::nullopt},
      {std::string(158, 'a') + ".js", std::nullopt},
      {std::string(157, 'a') + ".js", BundleFileKind::Text},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(classify_bundle_path(path), kind) << path;
}

std::string content_verdict(const std::string& path, const std::string& bytes) {
  // The entry's size and lower-hex SHA-256 match the bytes, so any refusal comes from the content
  // rules of the kind the path selects.
  FileEntry entry{path, bytes.size(), to_lower_hex(sha256(bytes))};
  auto result = check_file_content(entry, bytes);
  return result ? "ok" : std::string(outcome_text(result.error()));
}

TEST(BundleContent, KindsAndDigests) {
  using std::string_literals::operator""s;
  // Text kinds must be valid UTF-8 and, after ignorable leading characters, must not start with
  // markup. Binary kinds need their full magic: three bytes for JPEG, eight for PNG, wOF2 for
  // WOFF2, and RIFF plus WEBP with at least one more byte for WebP. The s suffix keeps the webp
  // NUL bytes, which a plain literal would end at.
  const std::vector<std::tuple<std::string, std::string, const char*>> cases = {
      {"a.js", "\xEF\xBB\xBF\n\n<html>", "Content"},
      {"a.js", "   ", "ok"},
      {"a.js", "\xff", "Content"},
      {"a.css", "\t\u00a0body{}", "ok"},
      {"a.jpg", "\xFF\xD8\xFF", "ok"},
      {"a.jpg", "\xFF\xD8", "Content"},
      {"a.webp", "RIFF\0\0\0\0WEBP"s, "Content"},
      {"a.webp", "RIFF\0\0\0\0WEBPx"s, "ok"},
      {"a.png", "\x89PNG\r\n\x1a\n", "ok"},
      {"a.png", "\x89PNG\r\n\x1a", "Content"},
      {"a.woff2", "wOF2....", "ok"},
      {"a.woff2", "wOFF....", "Content"},
      {"a.svg", "<svg/>", "ok"},
      {"a.webmanifest", "{\"name\":\"Corvella\"}", "ok"},
      {"a.webmanifest", "<html>", "Content"},
  };
  for (const auto& [path, bytes, expected] : cases)
    EXPECT_EQ(content_verdict(path, bytes), expected) << path << " " << bytes;
}

// The SVG check refuses several things. It rejects an XML declaration, a DOCTYPE, leading HTML and
// any entity, plus a NUL and invalid UTF-8. It rejects script, foreignObject and iframe elements,
// even in capitals or behind a namespace prefix. It rejects on-prefixed attributes however spaced
// or slash-separated, and javascript: links even with an encoded colon. A BOM and leading
// whitespace are skipped, and text such as onion is not taken for a handler.
TEST(BundleContent, SvgRunsAndReachesNothing) {
  const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 96 96\">";
  const std::vector<std::pair<std::string, const char*>> cases = {
      {open + "<rect width=\"96\" height=\"96\" rx=\"22\" fill=\"#3f5bd8\"/></svg>", "ok"},
      {"\xEF\xBB\xBF\n  " + open + "</svg>", "ok"},
      {open + "<path d=\"M0 0h9\" stroke-linecap=\"round\" stroke=\"#fff\"/></svg>", "ok"},
      {open + "<text>onion = 3</text></svg>", "ok"},
      {"<?xml version=\"1.0\"?>" + open + "</svg>", "Content"},
      {"<html>" + open + "</svg>", "Content"},
      {open + "<script>alert(1)</script></svg>", "Content"},
      {open + "<SCRIPT href=\"a.js\"/></svg>", "Content"},
      {open + "<rect onload=\"alert(1)\"/></svg>", "Content"},
      {open + "<rect ONCLICK = \"alert(1)\"/></svg>", "Content"},
      {open + "<rect/onload=alert(1)></svg>", "Content"},
      {open + "<a href=\"javascript:alert(1)\"><rect/></a></svg>", "Content"},
      {open + "<foreignObject><div/></foreignObject></svg>", "Content"},
      {open + "<iframe src=\"a.html\"/></svg>", "Content"},
      {open + "<x:script xmlns:x=\"http://www.w3.org/2000/svg\">alert(1)</x:script></svg>",
       "Content"},
      {open + "<svg:foreignObject><div/></svg:foreignObject></svg>", "Content"},
      {open + "<a href=\"javascript&#58;alert(1)\"><rect/></a></svg>", "Content"},
      {open + "<text>Q&amp;A</text></svg>", "Content"},
      {"<!DOCTYPE svg>" + open + "</svg>", "Content"},
      {open + std::string(1, '\0') + "</svg>", "Content"},
      {"\xff" + open, "Content"},
  };
  for (const auto& [svg, expected] : cases)
    EXPECT_EQ(content_verdict("icons/a.svg", svg), expected) << svg;
}

// A body one byte longer than the entry's size and a same-length body with one changed byte both
// answer Hash, so length and digest mismatches are reported alike.
TEST(BundleContent, LengthAndDigestMismatchGiveHash) {
  const std::string bytes = "console.log(1)";
  FileEntry entry{"a.js", bytes.size(), to_lower_hex(sha256(bytes))};
  EXPECT_EQ(check_file_content(entry, bytes + " ").error(), LauncherUpdateOutcome::Hash);
  std::string other = bytes;
  other[0] = 'C';
  EXPECT_EQ(check_file_content(entry, other).error(), LauncherUpdateOutcome::Hash);
}

// index.html needs the content-security-policy meta and at least one external script whose body is
// empty. Tag and attribute names are matched in any case. Inline or whitespace-bodied scripts,
// meta refresh, svg, style and iframe are refused. So are the word nonce, the internals name, an
// unclosed tag and a NUL.
TEST(BundleContent, IndexRules) {
  const std::string head =
      "<!doctype html><meta http-equiv=\"content-security-policy\" "
      "content=\"default-src 'self'\">";
  const std::string script = "<script type=\"module\" src=\"/a.js\"></script>";
  const std::vector<std::pair<std::string, const char*>> cases = {
      {head + script + "<div id=root></div>", "ok"},
      {head + "<SCRIPT crossorigin SRC=\"/b.js\"></SCRIPT>" + script, "ok"},
      {head + "<script src=\"/a.js\"> </script>", "Content"},
      {head + "<script src=\"/a.js\">\n</script>", "Content"},
      {head + "<script>alert(1)</script>", "Content"},
      {head + script + "<meta http-equiv=\"refresh\" content=\"0\">", "Content"},
      {head + script + "<p>nonce</p>", "Content"},
      {head + script + "<svg></svg>", "Content"},
      {head + script + "<style>p{}</style>", "Content"},
      {head + script + "<iframe src=x></iframe>", "Content"},
      {head + script + "<p>window.__CORVELLA_INTERNALS__</p>", "Content"},
      {head + "<div></div>", "Content"},
      {head + std::string("<script src=x"), "Content"},
      {head + script + std::string(1, '\0'), "Content"},
      {std::string("<meta http-equiv=") + "<script src=a></script>", "Content"},
  };
  for (const auto& [html, expected] : cases)
    EXPECT_EQ(content_verdict("index.html", html), expected) << html;
}

TEST(TrimTextStart, DropsIgnorableRun) {
  // Skips a BOM, ASCII whitespace, control characters such as 0x01 and the two-byte U+0085. It
  // stops at the first byte that does not decode (0xff) and turns an all-blank string into an
  // empty one.
  EXPECT_EQ(trim_text_start("\xEF\xBB\xBF \t\n\x01\xC2\x85x y"), "x y");
  EXPECT_EQ(trim_text_start("   "), "");
  EXPECT_EQ(trim_text_start("\xff rest"), "\xff rest");
}

}  // namespace
}  // namespace corvella::core
