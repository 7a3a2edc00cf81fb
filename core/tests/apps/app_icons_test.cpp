#include "apps/app_icons.h"

#include <string>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

std::string manifest_with(const std::string& icons) {
  return R"({"name":"x","icons":[)" + icons + "]}";
}

TEST(AppIconsTest, UsableIconBodies) {
  EXPECT_TRUE(is_usable_icon(kSignature));
  EXPECT_FALSE(is_usable_icon(kSignature.substr(0, 7)));
  EXPECT_TRUE(is_usable_icon(kSignature + std::string(358400 - 8, 'x')));
  EXPECT_FALSE(is_usable_icon(kSignature + std::string(358401 - 8, 'x')));
  EXPECT_FALSE(is_usable_icon("\xff\xd8\xff\xe0\x00\x10JFIF"));
}

TEST(AppIconsTest, ManifestIconChoice) {
  struct Case {
    std::string icons;
    std::optional<std::string> taken;
  };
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
  EXPECT_EQ(manifest_icon_path("not json"), std::nullopt);
  EXPECT_EQ(manifest_icon_path(R"({"icons":{}})"), std::nullopt);
  EXPECT_EQ(manifest_icon_path(R"([])"), std::nullopt);
}

TEST(AppIconsTest, Base64Text) {
  EXPECT_TRUE(is_base64_text("iVBORw0KGgo+/=="));
  EXPECT_FALSE(is_base64_text("iVBOR-w0"));
  EXPECT_FALSE(is_base64_text("iVBOR_w0"));
}

}  // namespace
}  // namespace corvella::core
