/*
 * Checks the embedded launcher build as the shell will serve it. Path order and lookup,
 * decompression, the content-hashed file names, the icon copies, the order of scripts in the entry
 * page, the app record's file list, the CSP script hashes, the bundle rules and the absence of
 * inline scripts are each tested against the same table. The helpers decompressed and only_path
 * record a non-fatal failure and return empty text, so one missing file fails its expectations
 * without stopping the other checks.
 */
#include "launcher_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/encoding.h"
#include "shell/embedded_assets.h"
#include "updates/launcher_manifest.h"

namespace corvella::app {
namespace {

const fw::EmbeddedAssetTable& table() { return launcher_assets(); }

// A missing path and a stream that will not decompress are reported separately; both return empty
// text.
std::string decompressed(std::string_view path) {
  const fw::EmbeddedAsset* asset = table().find(path);
  if (asset == nullptr) {
    ADD_FAILURE() << path << " is not embedded";
    return {};
  }
  auto content = fw::decompress_asset(*asset);
  if (!content) {
    ADD_FAILURE() << path << " does not decompress";
    return {};
  }
  return *std::move(content);
}

// The hash is quoted as it appears in a policy, "'sha256-" plus base64 plus "'". A 32-byte digest
// gives 44 base64 characters, so 8 + 44 + 1 = 53, which is the length the script-hash test
// expects.
std::string csp_hash(std::string_view content) {
  return "'sha256-" + core::base64_encode(core::sha256(content)) + "'";
}

TEST(LauncherAssets, PathsAreAbsoluteSortedAndUnique) {
  const auto assets = table().assets;
  ASSERT_FALSE(assets.empty());
  for (const auto& asset : assets) EXPECT_TRUE(asset.path.starts_with('/')) << asset.path;
  // Strictly increasing in byte order, so also free of duplicates.
  for (std::size_t i = 1; i < assets.size(); ++i) {
    EXPECT_LT(assets[i - 1].path, assets[i].path) << "at " << i;
  }
}

TEST(LauncherAssets, EveryPathIsFoundAsItself) {
  for (const auto& asset : table().assets) EXPECT_EQ(table().find(asset.path), &asset);
  // Lookup needs the exact path with its leading slash, so "index.html" without the slash is not
  // found.
  EXPECT_EQ(table().find("/no-such-file.js"), nullptr);
  EXPECT_EQ(table().find("index.html"), nullptr);
}

TEST(LauncherAssets, EveryStoredStreamDecompresses) {
  for (const auto& asset : table().assets) {
    // Each asset must have a stored stream that is not empty, and that stream must decompress on
    // its own.
    EXPECT_GT(asset.brotli_size, 0u) << asset.path;
    EXPECT_TRUE(fw::decompress_asset(asset).has_value()) << asset.path;
  }
}

TEST(LauncherAssets, HasTheEntryPage) {
  const std::string page = decompressed("/index.html");
  EXPECT_NE(page.find("id=\"root\""), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy"), std::string::npos);
}

// The one embedded path that starts with `prefix` and ends with `suffix`, or the empty text.
std::string_view only_path(std::string_view prefix, std::string_view suffix) {
  std::string_view found;
  int count = 0;
  for (const auto& asset : table().assets) {
    if (asset.path.starts_with(prefix) && asset.path.ends_with(suffix)) {
      found = asset.path;
      ++count;
    }
  }
  // Zero matches and more than one match both fail, and both return empty text.
  EXPECT_EQ(count, 1) << prefix << "..." << suffix;
  return count == 1 ? found : std::string_view{};
}

// Exactly 16 lowercase hex digits; isupper excludes A to F, so "00ff" counts as hex but "00FF"
// does not.
bool is_content_hash(std::string_view text) {
  return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(c) && !std::isupper(c);
         });
}

// Each icon at the root must have a hashed copy under /icons. The two entries' stored streams must
// compare equal, and both must decompress to the same PNG bytes.
TEST(LauncherAssets, IconCopiesShareTheirBytes) {
  const std::pair<std::string_view, std::string_view> copies[] = {
      {"/icon-192.png", only_path("/icons/icon-192-", ".png")},
      {"/badge-96.png", only_path("/icons/badge-96-", ".png")},
  };
  for (const auto& [first, second] : copies) {
    const fw::EmbeddedAsset* a = table().find(first);
    const fw::EmbeddedAsset* b = table().find(second);
    ASSERT_NE(a, nullptr) << first;
    ASSERT_NE(b, nullptr) << second;
    EXPECT_EQ(a->brotli, b->brotli) << "identical files are stored once";
    const std::string content = decompressed(first);
    EXPECT_TRUE(content.starts_with("\x89PNG\r\n\x1a\n")) << first;
    EXPECT_EQ(content, decompressed(second));
  }
}

TEST(LauncherAssets, HoldsEveryKindOfFileWithHashedNames) {
  // prefix, suffix: each names exactly one file, whose name carries a content hash between them.
  const std::pair<std::string_view, std::string_view> hashed[] = {
      {"/corvella-boot-", ".js"},
      {"/corvella-scheme-", ".js"},
      {"/corvella-scheme-", ".css"},
      {"/assets/inter-latin-", ".woff2"},
      {"/assets/inter-tight-500-latin-", ".woff2"},
      {"/icons/icon-192-", ".png"},
      {"/icons/icon-512-", ".png"},
      {"/icons/maskable-192-", ".png"},
      {"/icons/maskable-512-", ".png"},
      {"/icons/monochrome-512-", ".png"},
      {"/icons/touch-180-", ".png"},
      {"/icons/badge-96-", ".png"},
      {"/assets/app-builder-", ".svg"},
      {"/assets/account-", ".svg"},
  };
  for (const auto& [prefix, suffix] : hashed) {
    const std::string_view path = only_path(prefix, suffix);
    if (path.empty()) continue;
    // Takes what lies between the prefix and the suffix: "/corvella-boot-" is 15 characters and
    // ".js" is 3, so a 34-character path gives 16 characters starting at offset 15.
    const std::string_view hash =
        path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    EXPECT_TRUE(is_content_hash(hash)) << path;
  }
  for (std::string_view path : {"/app.json", "/manifest.webmanifest", "/launcher-build.json"}) {
    EXPECT_NE(table().find(path), nullptr) << path;
  }
  const auto fonts = {only_path("/assets/inter-latin-", ".woff2"),
                      only_path("/assets/inter-tight-500-latin-", ".woff2")};
  // Each of the two fonts must decompress to data starting with the WOFF2 signature.
  for (std::string_view font : fonts) EXPECT_TRUE(decompressed(font).starts_with("wOF2")) << font;
}

TEST(LauncherAssets, PageRunsTheSchemeAndBootScriptsBeforeTheApp) {
  const std::string page = decompressed("/index.html");
  // Records a failure and returns npos when the text is missing. npos is the largest value, so a
  // missing item also breaks the ordering checks that follow.
  const auto at = [&](std::string_view text) {
    const auto found = page.find(text);
    EXPECT_NE(found, std::string::npos) << text;
    return found;
  };
  const auto scheme_sheet = at(std::string(only_path("/corvella-scheme-", ".css")));
  const auto scheme_script = at(std::string(only_path("/corvella-scheme-", ".js")));
  const auto boot_script = at(std::string(only_path("/corvella-boot-", ".js")));
  const auto app = at("type=\"module\"");
  EXPECT_LT(scheme_sheet, scheme_script);
  EXPECT_LT(scheme_script, boot_script);
  EXPECT_LT(boot_script, app);
}

TEST(LauncherAssets, AppRecordListsEveryOtherFile) {
  // Parsing is done without exceptions; malformed JSON yields a discarded value, which fails the
  // object check.
  const auto record = nlohmann::json::parse(decompressed("/app.json"), nullptr, false);
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record.value("slug", ""), "home");
  EXPECT_TRUE(is_content_hash(record.value("buildId", ""))) << record.dump();
  std::vector<std::string> expected;
  for (const auto& asset : table().assets) {
    if (asset.path != "/app.json") expected.emplace_back(asset.path);
  }
  // The file list must name every other path in table order, which is sorted byte order, and must
  // not include the record itself.
  EXPECT_EQ(record.value("files", std::vector<std::string>{}), expected);
  // The boot script carries the same build id.
  const std::string boot = decompressed(only_path("/corvella-boot-", ".js"));
  // The boot script must contain the text buildId:"<id>" with the record's id.
  EXPECT_NE(boot.find("buildId:\"" + record.value("buildId", "") + "\""), std::string::npos);
}

TEST(LauncherAssets, ScriptHashesAreOnePerScriptOfItsContent) {
  std::vector<std::string> expected;
  for (const auto& asset : table().assets) {
    if (asset.path.ends_with(".js")) expected.push_back(csp_hash(decompressed(asset.path)));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_FALSE(expected.empty());

  // The listed hashes must be sorted, must equal the hashes recomputed from every .js asset, and
  // must each be 53 characters long.
  const std::vector<std::string> listed(table().script_hashes.begin(), table().script_hashes.end());
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  EXPECT_EQ(listed, expected);
  for (const auto& hash : listed) EXPECT_EQ(hash.size(), 53u) << hash;
}

// The embedded build can go out unchanged as a downloaded launcher bundle.
TEST(LauncherAssets, EveryFilePassesTheBundleRules) {
  for (const auto& asset : table().assets) {
    const std::string content = decompressed(asset.path);
    // Bundle entries use paths without the leading slash, the decompressed size and the lowercase
    // hex SHA-256 of the content.
    const core::FileEntry entry{std::string(asset.path.substr(1)), content.size(),
                                core::to_lower_hex(core::sha256(content))};
    const auto verdict = core::check_file_content(entry, content);
    EXPECT_TRUE(verdict) << asset.path << ": " << core::outcome_text(verdict.error());
  }
}

TEST(LauncherAssets, PagesHaveNoInlineScripts) {
  std::vector<std::string_view> html_paths;
  for (const auto& asset : table().assets) {
    if (asset.path.ends_with(".html")) html_paths.push_back(asset.path);
  }
  std::vector<std::string_view> listed;
  for (const auto& page : table().inline_hashes) {
    listed.push_back(page.html_path);
    EXPECT_TRUE(page.hashes.empty()) << page.html_path << " runs inline script";
  }
  // The pages listed with inline hashes must be exactly the .html assets, in the same order, and
  // each must have an empty hash list.
  EXPECT_EQ(listed, html_paths);
}

}  // namespace
}  // namespace corvella::app
