#include "launcher_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/encoding.h"
#include "shell/embedded_assets.h"

namespace corvella::app {
namespace {

const fw::EmbeddedAssetTable& table() { return launcher_assets(); }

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
  EXPECT_EQ(table().find("/no-such-file.js"), nullptr);
  EXPECT_EQ(table().find("index.html"), nullptr);
}

TEST(LauncherAssets, EveryStoredStreamDecompresses) {
  for (const auto& asset : table().assets) {
    EXPECT_GT(asset.brotli_size, 0u) << asset.path;
    EXPECT_TRUE(fw::decompress_asset(asset).has_value()) << asset.path;
  }
}

TEST(LauncherAssets, HasTheEntryPage) {
  const std::string page = decompressed("/index.html");
  EXPECT_NE(page.find("id=\"root\""), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy"), std::string::npos);
}

TEST(LauncherAssets, IconCopiesShareTheirBytes) {
  const std::pair<std::string_view, std::string_view> copies[] = {
      {"/icon-192.png", "/icons/icon-192.png"},
      {"/badge-96.png", "/icons/badge-96.png"},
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

TEST(LauncherAssets, CarriesTheBuildSequence) {
  const auto build = nlohmann::json::parse(decompressed("/launcher-build.json"), nullptr, false);
  ASSERT_TRUE(build.is_object());
  EXPECT_EQ(build.size(), 1u);
  EXPECT_EQ(build.value("sequence", 0LL), 1795581396LL);
}

TEST(LauncherAssets, ScriptHashesAreOnePerScriptOfItsContent) {
  std::vector<std::string> expected;
  for (const auto& asset : table().assets) {
    if (asset.path.ends_with(".js")) expected.push_back(csp_hash(decompressed(asset.path)));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_FALSE(expected.empty());

  const std::vector<std::string> listed(table().script_hashes.begin(), table().script_hashes.end());
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  EXPECT_EQ(listed, expected);
  for (const auto& hash : listed) EXPECT_EQ(hash.size(), 53u) << hash;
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
  EXPECT_EQ(listed, html_paths);
}

}  // namespace
}  // namespace corvella::app
