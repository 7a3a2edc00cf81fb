// The table of Brotli-compressed files that a program embeds and serves from its asset origin.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvella::fw {

struct EmbeddedAsset {
  std::string_view path;  // begins with '/'
  const unsigned char* brotli;
  std::size_t brotli_size;
};

// Hashes of the inline scripts of one HTML asset, as CSP source expressions.
struct InlineScriptHashes {
  std::string_view html_path;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssetTable {
  std::span<const EmbeddedAsset> assets;  // sorted by path, byte order
  // "'sha256-<base64>'" of every script asset's decompressed content, sorted.
  std::span<const std::string_view> script_hashes;
  std::span<const InlineScriptHashes> inline_hashes;

  const EmbeddedAsset* find(std::string_view path) const;
};

// Decompresses one asset; nothing when the stream is corrupt.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace corvella::fw
