/*
 * Looks up, hashes and unpacks the files a program serves to its windows. The embedded table is
 * searched by binary search over its sorted paths, per-window files come from a map once the
 * leading slash is stripped, and embedded bodies are Brotli-decoded only on request.
 */
#include "shell/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>

#include "base/encoding.h"

namespace corvella::fw {

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
  // Binary search; it finds a path only if the table is sorted in the same byte order that
  // string_view's < compares by.
  auto it = std::lower_bound(assets.begin(), assets.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  if (it == assets.end() || it->path != path) return nullptr;
  return &*it;
}

WindowAssets::WindowAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {
  for (const auto& [path, bytes] : files_) {
    // Names shorter than ".js" are skipped first, since compare from size() - 3 would throw on
    // them.
    if (path.size() < 3 || path.compare(path.size() - 3, 3, ".js") != 0) continue;
    script_hashes_.push_back("'sha256-" + core::base64_encode(core::sha256(bytes)) + "'");
  }
  std::sort(script_hashes_.begin(), script_hashes_.end());
}

const std::string* WindowAssets::find(std::string_view request_path) const {
  if (request_path.empty() || request_path.front() != '/') return nullptr;
  std::string_view path = request_path.substr(1);
  // "/" alone becomes "index.html"; "/a/b.js" looks up "a/b.js".
  if (path.empty()) path = "index.html";
  auto found = files_.find(std::string(path));
  return found == files_.end() ? nullptr : &found->second;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  size_t available_in = asset.brotli_size;
  const uint8_t* next_in = asset.brotli;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each pass yields at most 64 KiB of output; the loop ends on success, on an error, or when the
  // decoder wants input that is no longer there.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buffer[65536];
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A truncated stream ends wanting more input, and bytes after the stream's end leave
  // available_in above zero; both count as corrupt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

}  // namespace corvella::fw
