/*
 * Turns the build-time key text into Minisign public keys and a fingerprint. The text is split
 * into sorted, distinct pieces and each piece is decoded. The pieces, joined by commas, are hashed
 * with SHA-256 to form the fingerprint.
 */
#include "shell/launcher_keys.h"

#include <algorithm>
#include <optional>

#include "base/encoding.h"
#include "base/text_rules.h"

namespace corvella::core {
namespace {

constexpr std::size_t kMinisignKeyBytes = 42;

std::optional<MinisignPublicKey> decode_one_key(std::string_view text) {
  auto bytes = base64_decode(text);
  // A decoded key is 42 bytes: two algorithm bytes, then the 8-byte key id at offset 2 and the
  // 32-byte public key at offset 10.
  if (!bytes || bytes->size() != kMinisignKeyBytes) return std::nullopt;
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.public_key.size(), key.public_key.begin());
  return key;
}

std::vector<std::string> split_key_text(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Running up to at == size treats the end of the text as one more separator, so the last piece
  // is kept.
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != ',' && text[at] != ' ' && text[at] != '\n') continue;
    auto piece = trim_white_space(text.substr(start, at - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    start = at + 1;
  }
  // Sorting and dropping duplicates give the same fingerprint for any order or repetition of the
  // same keys.
  std::sort(pieces.begin(), pieces.end());
  pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
  return pieces;
}

}  // namespace

std::vector<MinisignPublicKey> decode_trusted_keys(const std::vector<std::string>& key_texts) {
  std::vector<MinisignPublicKey> keys;
  for (const auto& text : key_texts) {
    auto key = decode_one_key(text);
    if (!key) return {};
    keys.push_back(*key);
  }
  return keys;
}

TrustedKeys read_launcher_key_list(std::string_view key_text) {
  auto pieces = split_key_text(key_text);
  auto keys = decode_trusted_keys(pieces);
  if (keys.empty() || keys.size() > 2) return {};
  std::string joined;
  for (const auto& piece : pieces) joined += (joined.empty() ? "" : ",") + piece;
  return {std::move(keys), to_lower_hex(sha256(joined))};
}

}  // namespace corvella::core
