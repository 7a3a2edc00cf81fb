#include "links/text_checks.h"

#include <string>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

TEST(TextChecksTest, RefusedCharacters) {
  struct Case {
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"/plain/\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e", false},
      {"a\x7f", true},
      {"a\xc2\x85", true},      // U+0085, a C1 control and white space
      {"a\xc2\x9f", true},      // U+009F
      {"a\xe2\x80\xa8", true},  // U+2028
      {"a\xe3\x80\x80", true},  // U+3000
      {"a\\b", true},
      {std::string("a\0b", 3), true},
      // Bytes that are not UTF-8 could hide anything; they are refused as well.
      {"a\xc3", true},
      {"a\xe0\x80\xaf", true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_refused_char(c.text), c.refused) << c.text;
}

TEST(TextChecksTest, CharacterClasses) {
  struct Case {
    std::string text;
    bool user_slug_part;
    bool token_text;
    bool plain_id;
  };
  const Case cases[] = {
      {"", true, true, true},
      {"23456789bcdfghjkmnpqrstvwxyz", true, true, true},
      {"a", false, true, true},
      {"1", false, true, true},
      {"k7m2", true, true, true},
      {"Ab9-_", false, true, true},
      {"a+b/c=d~e.f", false, true, false},
      {"a b", false, false, false},
      {"a:b", false, false, false},
      {"\xc3\xa4", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_user_slug_part(c.text), c.user_slug_part) << c.text;
    EXPECT_EQ(is_token_text(c.text), c.token_text) << c.text;
    EXPECT_EQ(is_plain_id(c.text), c.plain_id) << c.text;
  }
}

TEST(TextChecksTest, CheckInAppPath) {
  struct Case {
    std::string path;
    bool accepted;
  };
  const Case cases[] = {
      {"/", true},
      {"/" + std::string(1023, 'a'), true},
      {"/a?x=%00", true},  // only the path part is split and tested
      {"/a#..%2f", true},
      {"/x?y/../z", true},
      {"/\xc3\xa4", true},
      {"/...", true},
      {"/a/b.c/.d/", true},
      {"", false},
      {"/" + std::string(1024, 'a'), false},
      {"a", false},
      {"//x", false},
      {"/\\x", false},
      {"/a b", false},
      {"/a\tb", false},
      {"/a%2Fb", false},
      {"/a%5cb", false},
      {"/a/%00", false},
      {"/a/%2E%2E/b", false},
      {"/a/.%2e", false},
      {"/a/./b", false},
      {"/a/..", false},
      {"/a/..?x", false},
      {"/a/..#x", false},
      {"/a\xc2\xa0", false},     // a no-break space, in the path ...
      {"/a?b=\xc2\xa0", false},  // ... the query ...
      {"/a#\xc2\xa0", false},    // ... or the fragment
      {"/a?b=\\", false},
      {"/a\xff", false},
  };
  for (const auto& c : cases) {
    const auto result = check_in_app_path(c.path);
    EXPECT_EQ(result.has_value(), c.accepted) << c.path;
    if (result) {
      EXPECT_EQ(*result, c.path);
    }
  }
}

}  // namespace
}  // namespace corvella::core
