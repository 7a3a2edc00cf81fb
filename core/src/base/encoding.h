// Byte encodings and digests shared by the shell: strict Base64, SHA-256, hexadecimal, FNV-1a.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::core {

using ByteView = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;
using Sha256Digest = std::array<std::uint8_t, 32>;

ByteView as_bytes(std::string_view text);

// Standard alphabet with "=" padding.
std::string base64_encode(ByteView bytes);
std::string base64_encode(std::string_view bytes);

// Accepts only the text base64_encode would produce: standard alphabet, padding required, no white
// space, unused trailing bits zero. Anything else gives nothing.
std::optional<Bytes> base64_decode(std::string_view text);

Sha256Digest sha256(ByteView bytes);
Sha256Digest sha256(std::string_view bytes);

// Two lower-case hexadecimal digits per byte, no separator.
std::string to_lower_hex(ByteView bytes);
std::string to_lower_hex(std::string_view bytes);

std::uint64_t fnv1a_64(ByteView bytes);
std::uint64_t fnv1a_64(std::string_view bytes);

// The 64-bit FNV-1a hash as 16 lower-case hexadecimal digits, most significant first.
std::string record_id(ByteView bytes);
std::string record_id(std::string_view bytes);

}  // namespace corvella::core
