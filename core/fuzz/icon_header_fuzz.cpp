// Reads arbitrary bytes as an icon's PNG header: a header that reads is written again from the
// values read and must give back the very bytes it came from (the CRC included), and the check
// lets through exactly the headers whose sides are within the icon limit.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apps/icon_header.h"

namespace {

using corvella::core::kIconMaxSide;
using corvella::core::kPngHeaderBytes;

void require(bool holds) {
  if (!holds) std::abort();
}

std::string be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The header as a writer makes it from a size and the five one-byte fields of the input.
std::string written_header(std::string_view input, const corvella::core::ImageSize& size) {
  std::string typed =
      "IHDR" + be32(size.width) + be32(size.height) + std::string(input.substr(24, 5));
  const auto crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(typed.data()),
                         static_cast<uInt>(typed.size()));
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + typed +
         be32(static_cast<std::uint32_t>(crc));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto header = corvella::core::read_png_header(input);
  const auto checked = corvella::core::check_icon_header(input);
  if (!header) {
    require(!checked);
    return 0;
  }
  require(input.size() >= kPngHeaderBytes);
  require(written_header(input, header.value()) == input.substr(0, kPngHeaderBytes));
  const bool fits = header->width <= kIconMaxSide && header->height <= kIconMaxSide;
  require(checked.ok() == fits);
  if (checked) require(checked.value() == header.value());
  return 0;
}
