// Minisign signature files and public keys, verified with libsodium's Ed25519 and BLAKE2b.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/launcher_keys.h"

namespace corvella::core {

struct MinisignSignature {
  std::array<std::uint8_t, 2> algorithm{};  // "ED" prehashed, "Ed" legacy
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The four lines of a signature file: an untrusted comment, the Base64 signature (74 bytes),
// "trusted comment: " and its text, the Base64 global signature (64 bytes). A final line feed
// is allowed; nothing else may follow.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view text);

// True when the key ids match, the signature is prehashed (Ed25519 over the BLAKE2b-512 digest
// of the message), it verifies over the message, and the global signature verifies over the
// signature bytes followed by the trusted comment. Legacy signatures never verify.
bool minisign_verifies(const MinisignPublicKey& key, std::string_view message,
                       const MinisignSignature& signature);

// The part that needs no message: the key ids match, the signature is prehashed, and the global
// signature verifies, so the trusted comment is the key holder's own. Lets a signature's claims
// be read before the signed bytes are fetched.
bool minisign_comment_verifies(const MinisignPublicKey& key, const MinisignSignature& signature);

// A public-key file: an untrusted-comment line and the Base64 key line ("Ed", key id, key).
std::optional<MinisignPublicKey> parse_minisign_public_key_file(std::string_view text);

}  // namespace corvella::core
