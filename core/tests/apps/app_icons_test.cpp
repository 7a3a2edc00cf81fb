/*
 * Checks the icon rules: a stored body must be a PNG with a whole header and at most 358400 bytes;
 * a manifest icon is taken only for a single 192x192 size under /icons/ with an acceptable file
 * name; an offered icon is base64 text whose bytes start with a PNG header that passes.
 */
#include "apps/app_icons.h"

#include <string>

#include "base/encoding.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

// Built with its length, like kHeader below, since the header's bytes hold NULs that would end a
// plain C string.
const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
// The header of a 192 x 192 RGBA PNG.
const std::string kHeader(
    "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\xc0\x00\x00\x00\xc0\x08\x06\x00\x00\x00"
    "\x52\xdc\x6c\x07",
    33);

std::string manifest_with(const std::string& icons) {
  return R"({"name":"x","icons":[)" + icons + "]}";
}

TEST(AppIconsTest, UsableIconBodies) {
  EXPECT_TRUE(is_usable_icon(kHeader));
  EXPECT_FALSE(is_usable_icon(kSignature.substr(0, 7)));
  EXPECT_FALSE(is_usable_icon(kSignature));  // nothing of the header after the signature
  // 358400 bytes is the largest accepted body; one byte more is refused.
  EXPECT_TRUE(is_usable_icon(kHeader + std::string(358400 - 33, 'x')));
  EXPECT_FALSE(is_usable_icon(kHeader + std::string(358401 - 33, 'x')));
  EXPECT_FALSE(is_usable_icon("\xff\xd8\xff\xe0\x00\x10JFIF"));
}

TEST(AppIconsTest, ManifestIconChoice) {
  struct Case {
    std::string icons;
    std::optional<std::string> taken;
  };
  // Two sizes in one entry, another folder, an underscore or an 81-character stem are refused; an
  // empty stem and a purpose that is not text pass; a maskable-only icon loses to one also listing
  // "any"; a bare string entry is skipped.
  const Case cases[] = {
      {R"({"src":"/icons/app-192.png","sizes":"192x192"})", "/icons/app-192.png"},
      {R"({"src":"/icons/a.png","sizes":"192x192","purpose":"maskable"},)"
       R"({"src":"/icons/b.png","sizes":"192x192","purpose":"maskable any"})",
       "/icons/b.png"},
      {R"({"src":"/icons/a.png","sizes":"192x192 512x512"})", std::nullopt},
      {R"({"src":"/img/a.png","sizes":"192x192"})", std::nullopt},
      {R"({"src":"/icons/a_b.png","sizes":"192x192"})", std::nullopt},
      {R"({"src":"/icons/.png","sizes":"192x192"})", "/icons/.png"},
      {R"({"src":"/icons/)" + std::string(81, 'a') + R"(.png","sizes":"192x192"})", std::nullopt},
      {R"({"src":"/icons/a.png","sizes":"192x192","purpose":7})", "/icons/a.png"},
      {R"("/icons/a.png",{"src":"/icons/c.png","sizes":"192x192"})", "/icons/c.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(manifest_icon_path(manifest_with(c.icons)), c.taken) << c.icons;
  // Text that is no JSON, icons that are no array, and a top level that is no object give nothing.
  EXPECT_EQ(manifest_icon_path("not json"), std::nullopt);
  EXPECT_EQ(manifest_icon_path(R"({"icons":{}})"), std::nullopt);
  EXPECT_EQ(manifest_icon_path(R"([])"), std::nullopt);
}

TEST(AppIconsTest, OfferedIcons) {
  const std::string header_text = base64_encode(kHeader);
  // Base64 turns each 3 bytes into 4 characters: 33 bytes are 11 groups, so 44 characters.
  ASSERT_EQ(header_text.size(), 44u);
  EXPECT_TRUE(is_offered_icon(header_text));
  EXPECT_TRUE(is_offered_icon(base64_encode(kHeader + "IDAT...")));
  EXPECT_FALSE(is_offered_icon(base64_encode(kSignature)));
  // Forty characters decode to only 30 bytes, short of the 33-byte header.
  EXPECT_FALSE(is_offered_icon(header_text.substr(0, 40)));
  // The same text that the Base64Text test accepts is still refused as an icon.
  EXPECT_FALSE(is_offered_icon("iVBORw0KGgo+/=="));
  std::string too_wide = kHeader;  // 1025 pixels wide, with the CRC to match
  // Bytes 16 to 19 are the IHDR width, after the 8-byte signature, chunk length and type; bytes 29
  // to 32 are the chunk's CRC, after its 13 data bytes.
  too_wide.replace(16, 4, std::string("\x00\x00\x04\x01", 4));
  too_wide.replace(29, 4, std::string("\x75\x78\x7a\x1a", 4));
  EXPECT_FALSE(is_offered_icon(base64_encode(too_wide)));
  EXPECT_FALSE(is_offered_icon("not base64"));
}

TEST(AppIconsTest, Base64Text) {
  EXPECT_TRUE(is_base64_text("iVBORw0KGgo+/=="));
  // The URL-safe characters "-" and "_" are not accepted as base64 text.
  EXPECT_FALSE(is_base64_text("iVBOR-w0"));
  EXPECT_FALSE(is_base64_text("iVBOR_w0"));
}

}  // namespace
}  // namespace corvella::core
