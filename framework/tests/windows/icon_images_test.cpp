/*
 * Tests decode_icon_png and fit_window_icon. Greyscale PNGs of one bit per pixel are built by hand
 * here: big-endian chunks with their CRCs, and a deflated stream where every row is the same. A
 * small file can therefore describe a very large image. The decoder must turn a good file into
 * RGBA, refuse damaged or unsupported input, and refuse a huge image without letting peak memory
 * grow. fit_window_icon must scale the longer side down to the limit and return a small enough
 * icon unchanged.
 */
#include "windows/icon_images.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace corvella::fw {
namespace {

// Big-endian, as PNG stores lengths and sizes: 13 comes out as 00 00 00 0D.
std::string be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string chunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  const auto crc =
      crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  // The length counts only the data, while the CRC covers the type and the data together, as PNG
  // lays a chunk out.
  return be32(static_cast<std::uint32_t>(data.size())) + typed +
         be32(static_cast<std::uint32_t>(crc));
}

// A greyscale PNG of one bit per pixel, every row `row` (without its filter byte). Deflated row
// by row, so a huge image costs little memory to make: 20000 x 20000 comes to about 48 KB.
std::string grey_png(std::uint32_t width, std::uint32_t height, const std::string& row) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
  std::string packed;
  std::string line = std::string(1, '\0') + row;
  char out[65536];
  // Runs one extra pass, y == height, with no input and Z_FINISH to close the stream.
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = reinterpret_cast<Bytef*>(last ? nullptr : line.data());
    stream.avail_in = last ? 0 : static_cast<uInt>(line.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      packed.append(out, sizeof out - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  // The five bytes are bit depth 1, colour type 0 for greyscale, then compression, filter and
  // interlace all 0.
  const std::string header = be32(width) + be32(height) + std::string("\x01\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
         chunk("IEND", "");
}

long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(IconImages, AnIconDecodesToRgba) {
  // 16 x 2: the first eight pixels of each row black, the rest white.
  auto icon = decode_icon_png(grey_png(16, 2, std::string("\x00\xff", 2)));
  ASSERT_TRUE(icon);
  EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), 16);
  EXPECT_EQ(gdk_pixbuf_get_height(icon.get()), 2);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon.get()));
  const guchar* pixels = gdk_pixbuf_get_pixels(icon.get());
  EXPECT_EQ(pixels[0], 0);
  // Pixel 8 starts at byte 8 × 4 in RGBA; it is the first white one, and it is fully opaque.
  EXPECT_EQ(pixels[8 * 4], 255);
  EXPECT_EQ(pixels[8 * 4 + 3], 255);
}

TEST(IconImages, RefusedWithoutDecoding) {
  const std::string good = grey_png(16, 2, std::string("\x00\xff", 2));
  std::string bad_crc = good;
  // The signature takes bytes 0–7, and IHDR's length and type take 8–15. Its 13 bytes of data take
  // 16–28, so byte 32 is the last byte of its CRC.
  bad_crc[32] = static_cast<char>(bad_crc[32] ^ 1);
  EXPECT_FALSE(decode_icon_png(""));
  EXPECT_FALSE(decode_icon_png(good.substr(0, 40)));  // the header, then a cut stream
  EXPECT_FALSE(decode_icon_png(bad_crc));
  // The first six bytes of the PNG signature are replaced, and everything after them is kept.
  EXPECT_FALSE(decode_icon_png("GIF89a" + good.substr(6)));
  // A 1025-pixel row at one bit per pixel needs ceil(1025 / 8) = 129 bytes.
  EXPECT_FALSE(decode_icon_png(grey_png(1025, 1, std::string(129, '\0'))));
}

TEST(IconImages, AHugeImageInASmallFileCostsNoMemory) {
  // The row is 20000 / 8 = 2500 bytes of zeros, which deflate shrinks to almost nothing.
  const std::string bomb = grey_png(20000, 20000, std::string(2500, '\0'));
  ASSERT_LT(bomb.size(), 100u * 1024);
  const long before = peak_resident_kib();
  EXPECT_FALSE(decode_icon_png(bomb));
  // Decoded, it would take 1.2 GB as RGB.
  EXPECT_LT(peak_resident_kib() - before, 16 * 1024);
}

TEST(IconImages, AWindowIconIsScaledToWhatTheWindowSystemKeeps) {
  struct Case {
    int width, height, fitted_width, fitted_height;
  };
  // The longer side is brought down to 256 and the other is scaled to match: 300 × 1024 becomes 75
  // × 256, and 1024 × 1 keeps its height of 1.
  const Case cases[] = {
      {1024, 1024, 256, 256}, {512, 512, 256, 256}, {257, 257, 256, 256},
      {512, 256, 256, 128},   {300, 1024, 75, 256}, {1024, 1, 256, 1},
      {256, 256, 256, 256},   {192, 192, 192, 192}, {16, 2, 16, 2},
  };
  for (const auto& c : cases) {
    auto icon = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, c.width, c.height));
    ASSERT_TRUE(icon);
    gdk_pixbuf_fill(icon.get(), 0x336699ff);
    auto fitted = fit_window_icon(icon.get());
    ASSERT_TRUE(fitted) << c.width << "x" << c.height;
    EXPECT_EQ(gdk_pixbuf_get_width(fitted.get()), c.fitted_width) << c.width << "x" << c.height;
    EXPECT_EQ(gdk_pixbuf_get_height(fitted.get()), c.fitted_height) << c.width << "x" << c.height;
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(fitted.get()));
    const guchar* pixel = gdk_pixbuf_get_pixels(fitted.get());
    EXPECT_EQ(pixel[0], 0x33);
    EXPECT_EQ(pixel[3], 0xff);
    // An icon that fits is handed on as it is.
    if (c.width <= kWindowIconMaxSide && c.height <= kWindowIconMaxSide) {
      // Same object, not a copy, when both sides are already within the limit.
      EXPECT_EQ(fitted.get(), icon.get());
    }
  }
  // A null icon gives an empty result.
  EXPECT_FALSE(fit_window_icon(nullptr));
}

}  // namespace
}  // namespace corvella::fw
