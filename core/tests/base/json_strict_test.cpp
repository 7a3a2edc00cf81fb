/*
 * Tests the strict JSON reader, its exact number readers, RecordReader and the two writers.
 * parse_json_strict takes text, a byte cap and options, and returns a value or an error of kind
 * TooLarge, Syntax, TooDeep, DuplicateMember or NumberOutOfRange. Each read_* fails unless the
 * number fits its type exactly. RecordReader gets a value and field names; each field is read into
 * a Result, then finish reports the first failure. Writers emit compact text in record order or
 * with byte-sorted keys.
 */
#include "base/json_strict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace corvella::core {
namespace {

using nlohmann::json;

// 1 << 20 is 1048576 bytes, far above every test text, so only tests that pass their own cap can
// see TooLarge.
constexpr std::size_t kCap = 1 << 20;

// Maps each error kind to its name for readable failure output; "?" covers a value outside the
// enum.
std::string kind_name(JsonErrorKind kind) {
  switch (kind) {
    case JsonErrorKind::TooLarge:
      return "TooLarge";
    case JsonErrorKind::Syntax:
      return "Syntax";
    case JsonErrorKind::TooDeep:
      return "TooDeep";
    case JsonErrorKind::DuplicateMember:
      return "DuplicateMember";
    case JsonErrorKind::NumberOutOfRange:
      return "NumberOutOfRange";
  }
  return "?";
}

// "ok" or the error kind's name.
std::string outcome(std::string_view text, std::size_t cap = kCap, JsonReadOptions options = {}) {
  const auto parsed = parse_json_strict(text, cap, options);
  return parsed ? "ok" : kind_name(parsed.error().kind);
}

// A depth of 3 gives [[[]]], three arrays each inside the last.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonStrictTest, AcceptsExactlyOneValueAndNamesWhatIsWrong) {
  // Exactly one value may appear, with only space, tab, CR and LF around it. Numbers must be
  // strict, with no comments or unquoted names. Escapes and raw bytes must form valid UTF-8 with
  // paired surrogates. Member names compare after unescaping and are case-sensitive. A number too
  // large for a double is NumberOutOfRange, while a long fraction is fine.
  const std::pair<std::string, std::string> cases[] = {
      {"0", "ok"},
      {" \t\r\n{\"a\":[1,2,{}]}\r\n\t ", "ok"},
      {"\"\\ud83d\\ude00 \xE2\x82\xAC\"", "ok"},
      {"", "Syntax"},
      {"  ", "Syntax"},
      {"1 2", "Syntax"},
      {"{} x", "Syntax"},
      {std::string("{}\0", 3), "Syntax"},
      {std::string("1\0 2", 4), "Syntax"},
      {"1\x0B", "Syntax"},  // vertical tab is not JSON white space
      {"\xC2\xA0"
       "1",
       "Syntax"},  // nor is a no-break space
      {"\xEF\xBB\xBF{}", "Syntax"},
      {"{\"a\":1,}", "Syntax"},
      {"[1,]", "Syntax"},
      {"01", "Syntax"},
      {"+1", "Syntax"},
      {".5", "Syntax"},
      {"NaN", "Syntax"},
      {"Infinity", "Syntax"},
      {"{a:1}", "Syntax"},
      {"'a'", "Syntax"},
      {"// note\n1", "Syntax"},
      {"/**/1", "Syntax"},
      {"\"a\x01\"", "Syntax"},
      {"\"\\ud800\"", "Syntax"},           // lone high surrogate escape
      {"\"\\udc00\"", "Syntax"},           // lone low surrogate escape
      {"\"\xC0\x80\"", "Syntax"},          // overlong NUL
      {"\"\xE0\x9F\xBF\"", "Syntax"},      // overlong U+07FF
      {"\"\xED\xA0\x80\"", "Syntax"},      // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "Syntax"},  // above U+10FFFF
      {"\"\xFF\"", "Syntax"},
      {"\"\xE2\x82\"", "Syntax"},  // cut short
      {"[\"\x80\"]", "Syntax"},
      {"{\"a\":1,\"a\":1}", "DuplicateMember"},
      {"{\"a\":1,\"\\u0061\":2}", "DuplicateMember"},  // same name once unescaped
      {"[{\"x\":{\"b\":1,\"b\":2}}]", "DuplicateMember"},
      {"{\"a\":1,\"A\":1,\"a \":1}", "ok"},
      {"1e999", "NumberOutOfRange"},
      {"[-1E+309]", "NumberOutOfRange"},
      {"1" + std::string(400, '0'), "NumberOutOfRange"},
      {"0." + std::string(5000, '1'), "ok"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;
}

TEST(JsonStrictTest, ByteCapAppliesBeforeReading) {
  const std::string text = "[1]   ";
  EXPECT_EQ(outcome(text, text.size()), "ok");
  // Six bytes with a cap of five is TooLarge even though the text is valid. A cap of 3 on text
  // that is not JSON also gives TooLarge rather than Syntax, so the size is judged first.
  EXPECT_EQ(outcome(text, text.size() - 1), "TooLarge");
  EXPECT_EQ(outcome("not json at all", 3), "TooLarge");
}

TEST(JsonStrictTest, NestingIsLimited) {
  // The default limit allows 128 nested arrays; 129 is TooDeep.
  EXPECT_EQ(outcome(nested_arrays(128)), "ok");
  EXPECT_EQ(outcome(nested_arrays(129)), "TooDeep");
  EXPECT_EQ(outcome(nested_arrays(3), kCap, {.max_depth = 3}), "ok");
  EXPECT_EQ(outcome(nested_arrays(4), kCap, {.max_depth = 3}), "TooDeep");
  // Objects count toward depth too: four nested objects exceed a limit of 3.
  EXPECT_EQ(outcome("{\"a\":{\"a\":{\"a\":{}}}}", kCap, {.max_depth = 3}), "TooDeep");
  // With max_depth 0 a scalar is fine, but even an empty array is one level too many.
  EXPECT_EQ(outcome("1", kCap, {.max_depth = 0}), "ok");
  EXPECT_EQ(outcome("[]", kCap, {.max_depth = 0}), "TooDeep");
  // Far deeper than any stack would take if the reader recursed; refused, not crashed.
  const std::string abyss(4'000'000, '[');
  // The cap equals the text length, so the refusal comes from depth, not size.
  EXPECT_EQ(outcome(abyss, abyss.size()), "TooDeep");
}

TEST(JsonStrictTest, DuplicateMembersMayKeepTheLast) {
  // With KeepLast the second b wins, and the sorted writer puts a before b.
  const auto parsed = parse_json_strict("{\"b\":1,\"a\":[1],\"b\":{\"c\":null}}", kCap,
                                        {.duplicates = DuplicateMembers::KeepLast});
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(write_json_sorted(*parsed), "{\"a\":[1],\"b\":{\"c\":null}}");
}

// What each exact reader makes of one JSON number (or other value); nothing is a refusal.
struct NumberCase {
  std::string text;
  std::optional<std::uint64_t> u64;
  std::optional<std::uint32_t> u32;
  std::optional<std::uint16_t> u16;
  std::optional<std::int64_t> i64;
};

template <class T>
std::optional<T> value_or_nothing(Result<T, std::string> read) {
  return read ? std::optional<T>(*read) : std::nullopt;
}

TEST(JsonStrictTest, NumbersKeepTheirExactKind) {
  constexpr auto kU64Max = std::numeric_limits<std::uint64_t>::max();
  constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
  constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
  // Bounds are exact on both sides: 65535 fits u16 but 65536 does not, and 2^63 fits u64 but not
  // i64. -0, 1.0 and 1e2 are refused by every integer reader even though their values are whole.
  const NumberCase cases[] = {
      {"0", 0, 0, 0, 0},
      {"65535", 65535, 65535, 65535, 65535},
      {"65536", 65536, 65536, {}, 65536},
      {"4294967295", 4294967295u, 4294967295u, {}, 4294967295},
      {"4294967296", 4294967296u, {}, {}, 4294967296},
      {"9223372036854775807", 9223372036854775807u, {}, {}, kI64Max},
      {"9223372036854775808", 9223372036854775808u, {}, {}, {}},
      {"18446744073709551615", kU64Max, {}, {}, {}},
      {"18446744073709551616", {}, {}, {}, {}},  // beyond 64 bits: a float
      {"-1", {}, {}, {}, -1},
      {"-9223372036854775808", {}, {}, {}, kI64Min},
      {"-9223372036854775809", {}, {}, {}, {}},
      {"-0", {}, {}, {}, {}},
      {"1.0", {}, {}, {}, {}},
      {"1e2", {}, {}, {}, {}},
      {"1.5", {}, {}, {}, {}},
      {"\"5\"", {}, {}, {}, {}},
      {"true", {}, {}, {}, {}},
      {"null", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json_strict(c.text, kCap);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(value_or_nothing(read_u64(*parsed)), c.u64) << c.text;
    EXPECT_EQ(value_or_nothing(read_u32(*parsed)), c.u32) << c.text;
    EXPECT_EQ(value_or_nothing(read_u16(*parsed)), c.u16) << c.text;
    EXPECT_EQ(value_or_nothing(read_i64(*parsed)), c.i64) << c.text;
  }
  // read_u8 follows the same rule, accepting 255 and refusing 256.
  EXPECT_EQ(value_or_nothing(read_u8(*parse_json_strict("255", kCap))),
            std::optional<std::uint8_t>(255));
  EXPECT_EQ(value_or_nothing(read_u8(*parse_json_strict("256", kCap))), std::nullopt);
}

// The outcome of reading a four-field record: its values joined by '|', or the failure text.
std::string read_answer(std::string_view text, RecordForm form = {}) {
  const auto parsed = parse_json_strict(text, kCap);
  if (!parsed) return "not JSON";
  // Every field is read even after a failure. finish reports the first failure, and the field
  // results are dereferenced only after finish has succeeded.
  RecordReader record(*parsed, {"name", "value", "sessionId", "expiresAt"}, form);
  const auto name = record.string("name");
  const auto value = record.string("value");
  const auto session = record.string("sessionId");
  const auto expires = record.u64("expiresAt");
  if (auto done = record.finish(); !done) return done.error().text();
  return *name + "|" + *value + "|" + *session + "|" + std::to_string(*expires);
}

TEST(RecordReaderTest, ReadsObjectAndArrayFormsAndReportsTheFirstFailure) {
  // Object members may come in any order, and unknown ones are ignored by default. The array form
  // is positional and needs exactly four values. A negative or fractional number gets its own
  // message.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"name":"n","value":"v","sessionId":"s","expiresAt":5})", "n|v|s|5"},
      {R"({"expiresAt":5,"other":[1],"sessionId":"s","value":"v","name":"n"})", "n|v|s|5"},
      {R"(["n","v","s",5])", "n|v|s|5"},
      {R"(["n","v","s",5,6])", "expected 4 values"},
      {R"(["n","v","s"])", "expected 4 values"},
      {R"({"name":"n","value":"v","sessionId":"s"})", "expiresAt: missing field"},
      {R"({"name":"n","value":"v","sessionId":"s","expiresAt":null})",
       "expiresAt: expected an unsigned integer"},
      {R"({"name":"n","value":"v","sessionId":"s","expiresAt":1.7e12})",
       "expiresAt: expected an unsigned integer"},
      {R"({"name":"n","value":"v","sessionId":"s","expiresAt":-5})",
       "expiresAt: expected an unsigned integer, not a negative one"},
      {R"({"name":1,"value":"v","sessionId":2,"expiresAt":5})", "name: expected a string"},
      {R"("n")", "expected an object or an array"},
      {R"(null)", "expected an object or an array"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_answer(text), expected) << text;

  // unknown_members_fail makes the extra member x fail, and the message names it.
  const RecordForm closed{.unknown_members_fail = true};
  EXPECT_EQ(read_answer(R"({"name":"n","value":"v","sessionId":"s","expiresAt":5})", closed),
            "n|v|s|5");
  EXPECT_EQ(read_answer(R"({"name":"n","value":"v","sessionId":"s","expiresAt":5,"x":0})", closed),
            "x: unknown member");
}

// A record whose last two fields are optional and may be left off the array form.
std::string read_request(std::string_view text) {
  const auto parsed = parse_json_strict(text, kCap);
  if (!parsed) return "not JSON";
  // min_array_values 4 lets the array form leave off args and activation, so it may hold 4 to 6
  // values.
  RecordReader record(*parsed, {"v", "id", "cap", "method", "args", "activation"},
                      {.unknown_members_fail = true, .min_array_values = 4});
  const auto v = record.u32("v");
  const auto id = record.string("id");
  const auto cap = record.string("cap");
  const auto method = record.string("method");
  // The lambda accepts any value as it stands, so args echoes whatever was sent.
  const auto args =
      record.optional("args", [](const json& a) -> Result<json, std::string> { return a; });
  const auto activation = record.optional("activation", read_bool);
  if (auto done = record.finish(); !done) return done.error().text();
  return std::to_string(*v) + "|" + *id + "|" + *cap + "|" + *method + "|" +
         (args ? args->dump() : "-") + "|" + (activation ? (*activation ? "1" : "0") : "-");
}

TEST(RecordReaderTest, OptionalTailMayBeLeftOffTheArrayForm) {
  // A null optional field reads as absent, so the row with null then true prints - for args.
  // 4294967296 is 2^32, one past the u32 range.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"v":1,"id":"a1","cap":"c","method":"m"})", "1|a1|c|m|-|-"},
      {R"([1,"a1","c","m"])", "1|a1|c|m|-|-"},
      {R"([1,"a1","c","m",{"x":1}])", "1|a1|c|m|{\"x\":1}|-"},
      {R"([1,"a1","c","m",null,true])", "1|a1|c|m|-|1"},
      {R"({"v":1,"id":"a1","cap":"c","method":"m","args":null,"activation":false})",
       "1|a1|c|m|-|0"},
      {R"([1,"a1","c"])", "expected 4 to 6 values"},
      {R"([1,"a1","c","m",null,true,0])", "expected 4 to 6 values"},
      {R"({"v":1,"id":"a1","cap":"c","method":"m","extra":true})", "extra: unknown member"},
      {R"({"v":1,"id":"a1","cap":"c","method":"m","activation":1})",
       "activation: expected a boolean"},
      {R"({"v":4294967296,"id":"a1","cap":"c","method":"m"})", "v: out of range"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_request(text), expected) << text;
}

TEST(RecordReaderTest, NullableFieldMustBePresentButMayBeNull) {
  auto etag_of = [](std::string_view text) -> std::string {
    const auto parsed = parse_json_strict(text, kCap);
    RecordReader record(*parsed, {"etag"});
    // nullable wraps read_string so that null gives an empty optional, while a missing member is
    // still an error.
    const auto etag = record.required("etag", nullable(read_string));
    if (auto done = record.finish(); !done) return done.error().text();
    return etag->value_or("(null)");
  };
  EXPECT_EQ(etag_of(R"({"etag":"\"x\""})"), "\"x\"");
  EXPECT_EQ(etag_of(R"({"etag":null})"), "(null)");
  // In the array form the single value is positional, so [null] reads as a present null.
  EXPECT_EQ(etag_of(R"([null])"), "(null)");
  EXPECT_EQ(etag_of(R"({})"), "etag: missing field");
  EXPECT_EQ(etag_of(R"({"etag":5})"), "etag: expected a string");
}

TEST(JsonWriteTest, CompactInRecordOrderOrWithByteSortedKeys) {
  // write_json_compact keeps the insertion order of the ordered_json record. write_json_sorted
  // reorders keys at every level, including those of the nested error object.
  nlohmann::ordered_json record;
  record["v"] = 1;
  record["id"] = "a1";
  record["ok"] = false;
  record["error"] = {{"message", "malformed request"}, {"code", "invalid_argument"}};
  EXPECT_EQ(write_json_compact(record),
            R"({"v":1,"id":"a1","ok":false,"error":{"message":"malformed request",)"
            R"("code":"invalid_argument"}})");
  EXPECT_EQ(write_json_sorted(json(record)),
            R"({"error":{"code":"invalid_argument","message":"malformed request"},)"
            R"("id":"a1","ok":false,"v":1})");

  // Byte order, not letter order: upper case first, non-ASCII last.
  const json keys = {{"\xC3\xA9", 1}, {"b", 2}, {"B", 3}, {"a", 4}, {"_", 5}};
  // Byte values set the order: B is 0x42, _ is 0x5F, a is 0x61, b is 0x62, and the two-byte UTF-8
  // key starts with 0xC3, so it comes last.
  EXPECT_EQ(write_json_sorted(keys), "{\"B\":3,\"_\":5,\"a\":4,\"b\":2,\"\xC3\xA9\":1}");
}

TEST(JsonWriteTest, TextsAreEscapedMinimallyAndBadBytesReplaced) {
  EXPECT_EQ(write_json_sorted("a/\"\\\n\x01\xE2\x82\xAC"), R"("a/\"\\\n\u0001)"
                                                           "\xE2\x82\xAC\"");
  // An invalid byte is replaced by the three-byte UTF-8 replacement character, and so is a lone
  // lead byte at the end of a text.
  EXPECT_EQ(write_json_sorted("a\xFF"
                              "b"),
            "\"a\xEF\xBF\xBD"
            "b\"");
  EXPECT_EQ(write_json_compact(nlohmann::ordered_json::array({"\xC3"})), "[\"\xEF\xBF\xBD\"]");
}

TEST(JsonWriteTest, WrittenTextReadsBackAsTheSameValue) {
  // The texts include u64 max, i64 min, -0, a NUL escape and 1e-300, so the round trip covers
  // integer kinds, signed zero and tiny doubles.
  const std::string texts[] = {
      R"({"z":[1,-2,3.5,"\u0000",{"y":null,"x":true}],"a":18446744073709551615,"m":-0})",
      R"([[[[]]],{},"",1e-300,-9223372036854775808])",
  };
  for (const auto& text : texts) {
    const auto parsed = parse_json_strict(text, kCap);
    ASSERT_TRUE(parsed.ok()) << text;
    const std::string written = write_json_sorted(*parsed);
    const auto reread = parse_json_strict(written, kCap);
    ASSERT_TRUE(reread.ok()) << written;
    // Writing is stable: the reread value writes the same bytes and equals the original value.
    EXPECT_EQ(write_json_sorted(*reread), written);
    EXPECT_EQ(*reread, *parsed);
  }
}

}  // namespace
}  // namespace corvella::core
