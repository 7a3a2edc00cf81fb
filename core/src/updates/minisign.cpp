/*
 * Parses minisign signature and public-key files and checks signatures with libsodium.
 * parse_minisign_signature splits the 74 decoded signature bytes into algorithm, key id and
 * Ed25519 signature. minisign_comment_verifies checks the global signature over those signature
 * bytes followed by the trusted comment. minisign_verifies runs that check first, then verifies
 * the signature over the BLAKE2b digest of the message. libsodium is initialised once, by
 * whichever verify call comes first.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "base/encoding.h"

namespace corvella::core {
namespace {

// 2 algorithm bytes, 8 key-id bytes and a 64-byte Ed25519 signature make 74, the layout the copy_n
// offsets read.
constexpr std::size_t kSignatureBytes = 74;
constexpr std::size_t kGlobalSignatureBytes = 64;
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Splits at '\n' and drops one trailing '\r' per line. A final line feed adds no empty line, so
// "a\nb\n" gives two lines, while "a\n\nb" keeps its empty middle line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ensure_sodium() {
  // A function-local static, so sodium_init runs once. A failure is remembered, and every later
  // verify returns false.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<MinisignSignature> parse_minisign_signature(std::string_view text) {
  auto lines = split_lines(text);
  // Exactly four lines are accepted; an extra line, even a blank one, refuses the file.
  if (lines.size() != 4) return std::nullopt;
  // Only the prefixes are checked. The untrusted comment's text is ignored, and no signature
  // covers it.
  if (!starts_with(lines[0], kUntrustedPrefix) || !starts_with(lines[2], kTrustedPrefix))
    return std::nullopt;
  auto signature = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != kSignatureBytes) return std::nullopt;
  if (!global || global->size() != kGlobalSignatureBytes) return std::nullopt;
  MinisignSignature parsed;
  // The offsets 0, 2 and 10 follow the 2 + 8 + 64 byte layout.
  std::copy_n(signature->begin(), 2, parsed.algorithm.begin());
  std::copy_n(signature->begin() + 2, 8, parsed.key_id.begin());
  std::copy_n(signature->begin() + 10, 64, parsed.signature.begin());
  // The comment is taken byte for byte after the prefix, since the global signature covers exactly
  // these bytes.
  parsed.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy(global->begin(), global->end(), parsed.global_signature.begin());
  return parsed;
}

bool minisign_comment_verifies(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (!ensure_sodium()) return false;
  // A key-id mismatch refuses before any cryptography runs.
  if (signature.key_id != key.key_id) return false;
  // Only the prehashed "ED" is accepted; legacy "Ed" stops here.
  if (signature.algorithm[0] != 'E' || signature.algorithm[1] != 'D') return false;
  // The global message is the 64 signature bytes, then the trusted comment.
  std::string global_message(signature.signature.begin(), signature.signature.end());
  global_message += signature.trusted_comment;
  return crypto_sign_verify_detached(signature.global_signature.data(),
                                     reinterpret_cast<const unsigned char*>(global_message.data()),
                                     global_message.size(), key.public_key.data()) == 0;
}

bool minisign_verifies(const MinisignPublicKey& key, std::string_view message,
                       const MinisignSignature& signature) {
  // A changed trusted comment fails here, before the message is hashed.
  if (!minisign_comment_verifies(key, signature)) return false;
  // An unkeyed BLAKE2b digest of the largest size libsodium offers; the signature is checked over
  // this digest, not over the raw message.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     nullptr, 0);
  return crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                     key.public_key.data()) == 0;
}

std::optional<MinisignPublicKey> parse_minisign_public_key_file(std::string_view text) {
  auto lines = split_lines(text);
  // The file must have exactly two lines, and the key line must decode to exactly one key.
  if (lines.size() != 2 || !starts_with(lines[0], kUntrustedPrefix)) return std::nullopt;
  auto keys = decode_trusted_keys({std::string(lines[1])});
  if (keys.size() != 1) return std::nullopt;
  return keys.front();
}

}  // namespace corvella::core
