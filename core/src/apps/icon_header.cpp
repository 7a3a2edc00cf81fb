/*
 * Checks the first 33 bytes of a PNG and answers the width and height they state. Those bytes must
 * hold the signature, then an IHDR chunk of length 13 whose zlib CRC matches its type and data,
 * then field values PNG allows. The checks are layered: check_icon tests the byte length,
 * check_icon_header tests the side cap, and read_png_header does the rest. Each layer calls the
 * next only once its own test has passed.
 */
#include "apps/icon_header.h"

#include <zlib.h>

#include <array>

namespace corvella::core {
namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view kIhdrType = "IHDR";
constexpr std::uint32_t kIhdrLength = 13;
constexpr std::uint32_t kMaxPngSide = 0x7fffffff;
// The type follows the 8-byte signature and the 4-byte length (8 + 4 = 12). The data follows the
// type (12 + 4 = 16), and the CRC follows the 13 data bytes (16 + 13 = 29).
constexpr std::size_t kIhdrTypeAt = 12;
constexpr std::size_t kIhdrDataAt = 16;
constexpr std::size_t kIhdrCrcAt = 29;

// Reads four bytes big-endian, as PNG stores integers. The caller must hold at + 4 bytes; the
// 33-byte check covers the largest read, at offset 29.
std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint8_t read_u8(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// The bit depths PNG allows for each colour type (greyscale, RGB, palette, grey + alpha, RGBA).
bool is_allowed_depth(std::uint8_t colour_type, std::uint8_t depth) {
  switch (colour_type) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

bool crc_matches(std::string_view bytes) {
  const auto* typed = reinterpret_cast<const Bytef*>(bytes.data() + kIhdrTypeAt);
  // The CRC covers the 4 type bytes and the 13 data bytes (17 bytes from offset 12), but not the
  // length field.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), typed, kIhdrType.size() + kIhdrLength);
  return crc == read_u32(bytes, kIhdrCrcAt);
}

bool is_allowed_ihdr(std::string_view bytes, const ImageSize& size) {
  // Width and height fill data bytes 0 to 7, so the five one-byte fields start at 16 + 8 = 24.
  const std::size_t at = kIhdrDataAt + 8;
  const std::uint8_t depth = read_u8(bytes, at);
  const std::uint8_t colour_type = read_u8(bytes, at + 1);
  const std::uint8_t compression = read_u8(bytes, at + 2);
  const std::uint8_t filter = read_u8(bytes, at + 3);
  const std::uint8_t interlace = read_u8(bytes, at + 4);
  return size.width >= 1 && size.width <= kMaxPngSide && size.height >= 1 &&
         size.height <= kMaxPngSide && is_allowed_depth(colour_type, depth) && compression == 0 &&
         filter == 0 && interlace <= 1;
}

}  // namespace

Result<ImageSize, IconRefusal> read_png_header(std::string_view bytes) {
  if (!bytes.starts_with(kPngSignature)) {
    // A cut signature is a cut header when what is there matches.
    if (bytes.size() < kPngSignature.size() && kPngSignature.starts_with(bytes))
      return err(IconRefusal::kTruncated);
    return err(IconRefusal::kNotPng);
  }
  if (bytes.size() < kPngHeaderBytes) return err(IconRefusal::kTruncated);
  if (read_u32(bytes, kPngSignature.size()) != kIhdrLength ||
      bytes.substr(kIhdrTypeAt, kIhdrType.size()) != kIhdrType || !crc_matches(bytes))
    return err(IconRefusal::kBadHeader);
  const ImageSize size{read_u32(bytes, kIhdrDataAt), read_u32(bytes, kIhdrDataAt + 4)};
  if (!is_allowed_ihdr(bytes, size)) return err(IconRefusal::kBadHeader);
  return size;
}

Result<ImageSize, IconRefusal> check_icon_header(std::string_view bytes) {
  CORVELLA_TRY(size, read_png_header(bytes));
  if (size.width > kIconMaxSide || size.height > kIconMaxSide) return err(IconRefusal::kTooLarge);
  return size;
}

Result<ImageSize, IconRefusal> check_icon(std::string_view bytes, std::size_t max_bytes) {
  if (bytes.size() < kMinIconBytes) return err(IconRefusal::kTooShort);
  if (bytes.size() > max_bytes) return err(IconRefusal::kTooLong);
  return check_icon_header(bytes);
}

}  // namespace corvella::core
