// The one check every icon from outside passes before it is kept or decoded: its byte length, and
// the size its image header states. A PNG states its width and height in the IHDR chunk that must
// come first, so an image too large to decode is refused from its first 33 bytes, whatever the
// compressed size of its pixels (a 48 KB file can hold 20000 x 20000 pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace corvella::core {

// The largest side an icon may have; a 1024 x 1024 RGBA image decodes to 4 MiB.
inline constexpr std::uint32_t kIconMaxSide = 1024;
// Signature (8), IHDR length and type (8), IHDR data (13), CRC (4).
inline constexpr std::size_t kPngHeaderBytes = 33;
inline constexpr std::size_t kMinIconBytes = 8;

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Why an icon is refused, in the order the check looks.
enum class IconRefusal {
  kTooShort,   // fewer bytes than the road allows
  kTooLong,    // more bytes than the road allows
  kNotPng,     // no PNG signature
  kTruncated,  // the signature, but not the whole header
  kBadHeader,  // no IHDR first, a wrong length or CRC, or values PNG does not allow
  kTooLarge,   // wider or taller than kIconMaxSide
};

// The size a PNG's header states, when the signature and a well-formed IHDR chunk (length 13, a
// valid CRC, sides of 1 to 2^31 - 1, an allowed bit depth for the colour type, compression and
// filter method 0, interlace 0 or 1) begin the bytes. Reads only the first 33 bytes.
Result<ImageSize, IconRefusal> read_png_header(std::string_view bytes);

// A PNG header that reads and states at most kIconMaxSide x kIconMaxSide pixels. The byte length
// is not looked at beyond the header: a caller that holds only the start of an icon may ask.
Result<ImageSize, IconRefusal> check_icon_header(std::string_view bytes);

// The whole check of an icon body: kMinIconBytes to `max_bytes` bytes, then check_icon_header.
Result<ImageSize, IconRefusal> check_icon(std::string_view bytes, std::size_t max_bytes);

}  // namespace corvella::core
