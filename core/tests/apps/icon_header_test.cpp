/*
 * Builds PNG byte strings by hand and runs them through the icon checks. Each string is the
 * signature followed by an IHDR chunk whose length, type, data and CRC-32 come from an Ihdr
 * record. check_icon_header must turn each into an ImageSize or one IconRefusal. read_png_header
 * reports any well-formed size without bounding it. check_icon judges the byte length against a
 * cap before it reads the header. Each case changes the default 192 by 192 RGBA header in one way,
 * so each refusal reason is exercised alone.
 */
#include "apps/icon_header.h"

#include <zlib.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// Big-endian order, the order PNG uses for lengths, sizes and CRCs: 13 becomes the bytes 00 00 00
// 0D.
std::string be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The CRC covers the chunk type and data but not the length, so callers pass the type-prefixed
// data.
std::string crc_of(const std::string& typed) {
  return be32(static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// The defaults describe a valid 8-bit RGBA image, so a test overrides only the field it is about,
// using designated initialisers.
struct Ihdr {
  std::uint32_t width = 192;
  std::uint32_t height = 192;
  std::uint8_t depth = 8;
  std::uint8_t colour_type = 6;
  std::uint8_t compression = 0;
  std::uint8_t filter = 0;
  std::uint8_t interlace = 0;
};

std::string ihdr_data(const Ihdr& h) {
  return be32(h.width) + be32(h.height) +
         std::string{static_cast<char>(h.depth), static_cast<char>(h.colour_type),
                     static_cast<char>(h.compression), static_cast<char>(h.filter),
                     static_cast<char>(h.interlace)};
}

// The signature and an IHDR chunk with a correct CRC, then `rest`.
std::string png(const Ihdr& h, const std::string& rest = "") {
  // Layout is 8 signature bytes, then a 4-byte length, a 4-byte type, 13 data bytes and a 4-byte
  // CRC. A bare header is therefore 33 bytes, with its CRC at offsets 29 to 32.
  const std::string typed = "IHDR" + ihdr_data(h);
  return kSignature + be32(13) + typed + crc_of(typed) + rest;
}

TEST(IconHeaderTest, HeaderTable) {
  const std::string good = png({});
  std::string bad_crc = good;
  // Flipping one bit of the last CRC byte leaves the header data intact but makes the checksum
  // wrong.
  bad_crc[32] = static_cast<char>(bad_crc[32] ^ 1);
  std::string lying_size = good;  // the width changed after the CRC was made
  // Offsets 16 to 19 hold the width, so this turns 192 into 1 while the CRC still describes 192.
  lying_size[19] = 1;
  const std::string typed_idat = "IDAT" + ihdr_data({});
  // One byte too long for IHDR. It is sent with a declared length of 14 and a matching CRC, so the
  // length is the only thing wrong.
  const std::string long_typed = "IHDR" + ihdr_data({}) + "x";

  struct Case {
    std::string name;
    std::string bytes;
    Result<ImageSize, IconRefusal> expected;
  };
  const Case cases[] = {
      {"an icon", good, ImageSize{192, 192}},
      {"followed by its data", png({}, "IDAT...IEND"), ImageSize{192, 192}},
      {"1024 x 1024", png({.width = 1024, .height = 1024}), ImageSize{1024, 1024}},
      {"1 x 1 greyscale of 1 bit", png({.width = 1, .height = 1, .depth = 1, .colour_type = 0}),
       ImageSize{1, 1}},
      {"palette, interlaced", png({.depth = 4, .colour_type = 3, .interlace = 1}),
       ImageSize{192, 192}},
      {"1025 wide", png({.width = 1025, .height = 16}), err(IconRefusal::kTooLarge)},
      {"1025 tall", png({.width = 16, .height = 1025}), err(IconRefusal::kTooLarge)},
      {"20000 x 20000", png({.width = 20000, .height = 20000, .depth = 1, .colour_type = 0}),
       err(IconRefusal::kTooLarge)},
      {"empty", "", err(IconRefusal::kTruncated)},
      {"half a signature", kSignature.substr(0, 4), err(IconRefusal::kTruncated)},
      {"the signature alone", kSignature, err(IconRefusal::kTruncated)},
      {"a header cut before its CRC", good.substr(0, 32), err(IconRefusal::kTruncated)},
      {"a JPEG", "\xff\xd8\xff\xe0\x00\x10JFIF" + std::string(30, '\0'), err(IconRefusal::kNotPng)},
      {"a GIF", "GIF89a" + std::string(40, '\0'), err(IconRefusal::kNotPng)},
      {"a wrong CRC", bad_crc, err(IconRefusal::kBadHeader)},
      {"a size changed after the CRC", lying_size, err(IconRefusal::kBadHeader)},
      {"another chunk first", kSignature + be32(13) + typed_idat + crc_of(typed_idat),
       err(IconRefusal::kBadHeader)},
      {"an IHDR longer than 13", kSignature + be32(14) + long_typed + crc_of(long_typed),
       err(IconRefusal::kBadHeader)},
      {"a zero width", png({.width = 0}), err(IconRefusal::kBadHeader)},
      {"a zero height", png({.height = 0}), err(IconRefusal::kBadHeader)},
      {"a side of 2^31", png({.width = 0x80000000u}), err(IconRefusal::kBadHeader)},
      {"RGBA of 4 bits", png({.depth = 4}), err(IconRefusal::kBadHeader)},
      {"palette of 16 bits", png({.depth = 16, .colour_type = 3}), err(IconRefusal::kBadHeader)},
      {"colour type 5", png({.colour_type = 5}), err(IconRefusal::kBadHeader)},
      {"compression 1", png({.compression = 1}), err(IconRefusal::kBadHeader)},
      {"filter 1", png({.filter = 1}), err(IconRefusal::kBadHeader)},
      {"interlace 2", png({.interlace = 2}), err(IconRefusal::kBadHeader)},
  };
  for (const auto& c : cases) {
    const auto checked = check_icon_header(c.bytes);
    // ASSERT stops at a mismatch in success, so value() or error() is only read from the side the
    // Result actually holds.
    ASSERT_EQ(checked.ok(), c.expected.ok()) << c.name;
    if (checked) {
      EXPECT_EQ(checked.value(), c.expected.value()) << c.name;
    } else {
      EXPECT_EQ(checked.error(), c.expected.error()) << c.name;
    }
  }
}

TEST(IconHeaderTest, ReadingStatesTheSizeCheckingBoundsIt) {
  // A 20000 by 30000 header is well formed, so reading succeeds with the stated size; only the
  // icon check applies the 1024 bound.
  const auto huge = read_png_header(png({.width = 20000, .height = 30000}));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge.value(), (ImageSize{20000, 30000}));
  EXPECT_FALSE(check_icon_header(png({.width = 20000, .height = 30000})));
}

TEST(IconHeaderTest, ByteLengthsOfARoad) {
  const std::string good = png({});
  const std::size_t cap = 4096;
  // Fewer than the 8 signature bytes gives kTooShort, while a full signature with nothing after it
  // gives kTruncated.
  EXPECT_EQ(check_icon(good.substr(0, 7), cap).error(), IconRefusal::kTooShort);
  EXPECT_EQ(check_icon(good.substr(0, 8), cap).error(), IconRefusal::kTruncated);
  // The 33 header bytes plus 4063 filler bytes make exactly the 4096-byte cap, which is accepted;
  // one byte more gives kTooLong.
  EXPECT_TRUE(check_icon(good + std::string(cap - good.size(), 'x'), cap));
  EXPECT_EQ(check_icon(good + std::string(cap + 1 - good.size(), 'x'), cap).error(),
            IconRefusal::kTooLong);
  // The length is looked at before the header: an over-long body is refused unread.
  EXPECT_EQ(check_icon(std::string(cap + 1, 'x'), cap).error(), IconRefusal::kTooLong);
}

}  // namespace
}  // namespace corvella::core
