#include "base/encoding.h"

#include <nettle/sha2.h>
#include <sodium.h>

#include <cstdio>

namespace corvella::core {
namespace {

constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

// libsodium must be initialised once before use; a function-local static makes the first call
// thread-safe. A failed initialisation leaves the hash primitives usable, so it is not fatal.
void ensure_sodium() {
  static const bool initialised = sodium_init() >= 0;
  (void)initialised;
}

}  // namespace

ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string base64_encode(ByteView bytes) {
  ensure_sodium();
  const std::size_t capacity = sodium_base64_ENCODED_LEN(bytes.size(), kBase64Variant);
  std::string text(capacity, '\0');
  sodium_bin2base64(text.data(), capacity, bytes.data(), bytes.size(), kBase64Variant);
  text.resize(capacity - 1);  // drop the terminating NUL
  return text;
}

std::string base64_encode(std::string_view bytes) { return base64_encode(as_bytes(bytes)); }

std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.empty()) return Bytes{};
  if (text.size() % 4 != 0) return std::nullopt;
  ensure_sodium();
  Bytes bytes(text.size() / 4 * 3);
  std::size_t length = 0;
  const int status =
      sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(),
                        /*ignore=*/nullptr, &length, /*b64_end=*/nullptr, kBase64Variant);
  if (status != 0) return std::nullopt;
  bytes.resize(length);
  // Re-encoding settles canonical form whatever the decoder tolerates.
  if (base64_encode(ByteView(bytes)) != text) return std::nullopt;
  return bytes;
}

// Nettle picks the processor's SHA instructions where it has them: a launcher bundle's files are
// hashed at every start, about five times faster than with libsodium's portable code.
Sha256Digest sha256(ByteView bytes) {
  Sha256Digest digest{};
  sha256_ctx context;
  nettle_sha256_init(&context);
  nettle_sha256_update(&context, bytes.size(), bytes.data());
  nettle_sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

Sha256Digest sha256(std::string_view bytes) { return sha256(as_bytes(bytes)); }

std::string to_lower_hex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

std::string to_lower_hex(std::string_view bytes) { return to_lower_hex(as_bytes(bytes)); }

std::uint64_t fnv1a_64(ByteView bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::uint64_t fnv1a_64(std::string_view bytes) { return fnv1a_64(as_bytes(bytes)); }

std::string record_id(ByteView bytes) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fnv1a_64(bytes)));
  return text;
}

std::string record_id(std::string_view bytes) { return record_id(as_bytes(bytes)); }

}  // namespace corvella::core
