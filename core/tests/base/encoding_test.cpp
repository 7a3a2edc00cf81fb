/*
 * Checks the encoding helpers: base64 encoding and strict decoding, SHA-256 digests, lower-case
 * hex output, and the FNV-1a hash with the record id built from it.
 */
#include "base/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvella::core {
namespace {

// Returns the decoded bytes as text, or nullopt when base64_decode refuses the input, so
// expectations can compare strings.
std::optional<std::string> decode_to_text(std::string_view base64) {
  auto bytes = base64_decode(base64);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

TEST(EncodingTest, Base64RoundTripsTheStandardVectors) {
  // The rows cover every padding case: 1, 2 and 0 leftover bytes give ==, = and no padding. The
  // last row uses the + and / characters.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(plain), encoded);
    EXPECT_EQ(decode_to_text(encoded), plain) << encoded;
  }
}

TEST(EncodingTest, Base64DecodeRefusesAllButCanonicalStandardText) {
  // Each byte string has exactly one accepted spelling, so decoding refuses any text that encoding
  // would never produce.
  const std::string refused[] = {
      "Zg",        // padding missing
      "Zg=",       // padding short
      "Zg===",     // padding long
      "Zh==",      // unused bits not zero
      "Zm9=",      // unused bits not zero
      "Zm 9v",     // white space
      "Zm9v\n",    // trailing line feed
      "-_8=",      // URL-safe alphabet
      "Zm9v====",  // padding after a full quantum
      "=Zm9",      // padding first
      "Zg==Zg==",  // padding in the middle
      std::string("Zm9v\0", 5),
      "\xc3\xa9xyz",
  };
  for (const auto& text : refused) EXPECT_EQ(base64_decode(text), std::nullopt) << text;
}

TEST(EncodingTest, Sha256MatchesKnownDigests) {
  // The empty string and abc each fit in a single block.
  EXPECT_EQ(to_lower_hex(ByteView(sha256(std::string_view()))),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_lower_hex(ByteView(sha256("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks with the padding in the second, and many blocks in one call.
  EXPECT_EQ(
      to_lower_hex(ByteView(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(to_lower_hex(ByteView(sha256(std::string(1'000'000, 'a')))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(EncodingTest, LowerHexWritesTwoDigitsPerByte) {
  EXPECT_EQ(to_lower_hex(std::string_view()), "");
  EXPECT_EQ(to_lower_hex(std::string_view("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST(EncodingTest, RecordIdIsTheFnv1aHashInSixteenHexDigits) {
  // Hashing nothing returns the FNV-1a 64-bit offset basis unchanged.
  EXPECT_EQ(fnv1a_64(std::string_view()), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
  // record_id writes the 64-bit hash as 16 lower-case hex digits.
  EXPECT_EQ(record_id(std::string_view()), "cbf29ce484222325");
  EXPECT_EQ(record_id("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(record_id("foobar"), "85944171f73967e8");
}

}  // namespace
}  // namespace corvella::core
