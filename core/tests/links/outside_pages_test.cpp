#include "links/outside_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::core {
namespace {

TEST(OutsidePages, AllowListIsExact) {
  struct Case {
    std::string url;
    bool direct;
    bool others;
  };
  const Case cases[] = {
      {"https://corvella.app/account", true, false},
      {"https://corvella.app/account/invoices", true, false},
      {"https://corvella.app/account/", false, false},
      {"https://corvella.app/account?x=1", false, false},
      {"https://corvella.app/terms", true, true},
      {"https://corvella.app/privacy/health-data", true, true},
      {"https://corvella.app/notes-2", true, true},
      {"https://corvella.app/2048", true, true},
      {"https://corvella.app/Notes", false, false},
      {"https://corvella.app/-notes", false, false},
      {"https://corvella.app/notes/more", false, false},
      {"https://corvella.app/" + std::string(63, 'a'), true, true},
      {"https://corvella.app/" + std::string(64, 'a'), false, false},
      {"https://corvella.app/", false, false},
      {"http://corvella.app/terms", false, false},
      {"https://evil.example/terms", false, false},
      {"https://corvella.app.evil.example/terms", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_openable_outside("corvella.app", StoreChannel::kDirect, c.url), c.direct) << c.url;
    EXPECT_EQ(is_openable_outside("corvella.app", StoreChannel::kPlay, c.url), c.others) << c.url;
  }
}

}  // namespace
}  // namespace corvella::core
