// The table of Brotli-compressed files that a program embeds and serves from its asset origin.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::fw {

// Where the embedded assets are served: "corvella-shell://localhost"; web views that take no
// scheme of their own reach the same files at http(s)://corvella-shell.localhost.
inline constexpr char kEmbeddedAssetScheme[] = "corvella-shell";
inline constexpr std::string_view kEmbeddedAssetHost = "localhost";
inline constexpr std::string_view kEmbeddedAssetHttpHost = "corvella-shell.localhost";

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

// Files a program serves to one window in place of the embedded table, keyed by path without the
// leading '/' ("index.html" is also the root document). Their script hashes are computed once,
// so the pages get the same kind of security policy as embedded ones.
class WindowAssets {
 public:
  explicit WindowAssets(std::map<std::string, std::string> files);
  // The file for a request path (beginning with '/'), or nothing.
  const std::string* find(std::string_view request_path) const;
  // "'sha256-<base64>'" of every ".js" file, sorted.
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }

 private:
  std::map<std::string, std::string> files_;
  std::vector<std::string> script_hashes_;
};

// Decompresses one asset; nothing when the stream is corrupt.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace corvella::fw
