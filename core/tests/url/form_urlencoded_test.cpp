/*
 * Checks the form-urlencoded reader and writer against fixed tables. parse_form_urlencoded splits
 * on '&' and the first '=', turns '+' into a space, and decodes only well-formed percent escapes.
 * serialize_form_urlencoded writes '+' for spaces and upper-case escapes. The last test ties the
 * two together: a list of pairs, including duplicates and empty names, must survive a
 * serialise-then-parse round trip.
 */
#include "url/form_urlencoded.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::core {
namespace {

using namespace std::string_literals;

// The UTF-8 bytes of U+FFFD. Invalid UTF-8 is replaced with these both when reading and when
// writing, so "\xFF" is written as "%EF%BF%BD".
constexpr const char* kReplacement = "\xEF\xBF\xBD";

TEST(FormUrlencodedTest, ParsesPairsAsBrowsersDo) {
  // Empty segments between '&' are dropped, and a segment without '=' gets an empty value. A '%'
  // not followed by two hex digits stays literal, so in "%2sf%2a" the first escape is kept as text
  // and the second decodes.
  const std::pair<std::string, FormPairs> cases[] = {
      {"", {}},
      {"&&&", {}},
      {"a", {{"a", ""}}},
      {"a=", {{"a", ""}}},
      {"=b", {{"", "b"}}},
      {"=", {{"", ""}}},
      {"a=b=c&&d", {{"a", "b=c"}, {"d", ""}}},
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
      {"a+b=c+%2B+d", {{"a b", "c + d"}}},
      {"%61=%4d%4D", {{"a", "MM"}}},
      {"%=a&%a=b&%a_=c", {{"%", "a"}, {"%a", "b"}, {"%a_", "c"}}},
      {"v=%", {{"v", "%"}}},
      {"b=%2sf%2a&c=%%2a&d=%2%2af", {{"b", "%2sf*"}, {"c", "%*"}, {"d", "%2*f"}}},
      {"x=%26%3D%23", {{"x", "&=#"}}},
      {"x=%00", {{"x", "\0"s}}},
      {"%C3%A9=\xC3\xA9", {{"\xC3\xA9", "\xC3\xA9"}}},
      {"%EF%BB%BFa=1",
       {{"\xEF\xBB\xBF"
         "a",
         "1"}}},  // a byte-order mark stays
      // Bytes that are not UTF-8, raw or encoded, become U+FFFD.
      {"a=%FE%FF", {{"a", kReplacement + std::string(kReplacement)}}},
      {"a=%C3", {{"a", kReplacement}}},
      {"a=%ED%A0%80", {{"a", std::string(kReplacement) + kReplacement + kReplacement}}},
      {"\xFF=1", {{kReplacement, "1"}}},
      // Well-formed runs around and between them stay whole.
      {"a=abcdefghij%FFklmnopqrstu%E2%82%ACv%E2%82w%C3%A9",
       {{"a",
         "abcdefghij"s + kReplacement + "klmnopqrstu\xE2\x82\xACv" + kReplacement + "w\xC3\xA9"}}},
      {"%80%80x%F0%9F%98%80%F0%9F%98",
       {{kReplacement + std::string(kReplacement) + "x\xF0\x9F\x98\x80" + kReplacement, ""}}},
  };
  // The whole FormPairs is compared, so both the order and any repeated names must match.
  for (const auto& [input, pairs] : cases) EXPECT_EQ(parse_form_urlencoded(input), pairs) << input;
}

TEST(FormUrlencodedTest, SerializesWithPlusAndUpperCaseEscapes) {
  // The cases keep '*', '-', '.', '_', letters and digits as they are. Every other shown byte,
  // including '~' and a literal '+', is escaped with upper-case hex.
  const std::pair<FormPairs, std::string> cases[] = {
      {{}, ""},
      {{{"", ""}}, "="},
      {{{"a", "b"}, {"a", ""}}, "a=b&a="},
      {{{"a b", "c+d"}}, "a+b=c%2Bd"},
      {{{"*-._", "AZaz09"}}, "*-._=AZaz09"},
      {{{"~!'()", "&=#%/?"}}, "%7E%21%27%28%29=%26%3D%23%25%2F%3F"},
      {{{"\n\t", "\0"s}}, "%0A%09=%00"},
      {{{"\xC3\xA9", "\xF0\x9F\x98\x80"}}, "%C3%A9=%F0%9F%98%80"},
      {{{"a\xFF", "\xC3"}}, "a%EF%BF%BD=%EF%BF%BD"},
  };
  for (const auto& [pairs, text] : cases) EXPECT_EQ(serialize_form_urlencoded(pairs), text) << text;
}

TEST(FormUrlencodedTest, SerializedPairsReadBackUnchanged) {
  // These pairs are chosen to need escaping. A literal "%41" must not come back as "A", and a '+'
  // in a name must not come back as a space.
  const FormPairs pairs = {{"", ""},     {"a b+c", "d&e=f"},
                           {"%41", "%"}, {"\xE2\x82\xAC", "\x01\x7F"},
                           {"x", ""},    {"x", "y"}};
  // The round trip holds only because every pair here is valid UTF-8; invalid bytes would come
  // back as U+FFFD.
  EXPECT_EQ(parse_form_urlencoded(serialize_form_urlencoded(pairs)), pairs);
}

}  // namespace
}  // namespace corvella::core
