/*
 * Checks is_ad_user_id: a text passes only when it is exactly 36 characters, each a hex digit in
 * either case or a hyphen, wherever the hyphens fall. So 36 hyphens pass, while 32 bare digits or
 * 37 characters fail.
 */
#include "bridge/ads_push.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::core {
namespace {

TEST(AdsPushTest, AUserIdIs36HexDigitsOrHyphens) {
  const std::pair<std::string, bool> cases[] = {
      {"123e4567-e89b-12d3-a456-426614174000", true},
      {"123E4567-E89B-12D3-A456-426614174000", true},
      {std::string(36, '-'), true},
      {"123e4567e89b12d3a456426614174000", false},  // 32 digits without hyphens
      {"123e4567-e89b-12d3-a456-42661417400g", false},
      {"123e4567-e89b-12d3-a456-4266141740000", false},
      {"", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(is_ad_user_id(text), valid) << text;
  }
}

}  // namespace
}  // namespace corvella::core
