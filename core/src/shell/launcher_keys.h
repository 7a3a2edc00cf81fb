// The trusted keys of launcher-bundle updates, read from the build-time key text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::core {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  friend bool operator==(const MinisignPublicKey&, const MinisignPublicKey&) = default;
};

struct TrustedKeys {
  std::vector<MinisignPublicKey> keys;  // one or two, or empty
  std::string fingerprint;              // empty when `keys` is
};

// Decodes each text as the second line of a Minisign public-key file, in order. The first text
// that fails ends the list and the whole list is refused (empty).
std::vector<MinisignPublicKey> decode_trusted_keys(const std::vector<std::string>& key_texts);

// Splits the text at ',', ' ' and line feeds, trims, sorts, drops duplicates, decodes; a list that
// does not end with one or two keys yields no key and no fingerprint.
TrustedKeys read_launcher_key_list(std::string_view key_text);

}  // namespace corvella::core
