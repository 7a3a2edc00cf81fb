/*
 * Checks the three ways a bridge request body is read. read_raw_request is the strict reading: it
 * accepts either an object or a positional array and yields a whole RawRequest or an error.
 * read_bridge_request_head is the lenient reading: it only pulls out the version and id.
 * read_bridge_message does both at once, and the last two tests pin it to give exactly what the
 * two separate readings give.
 */
#include "bridge/bridge_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvella::core {
namespace {

using nlohmann::json;

// Each body must read to the same RawRequest, whichever form it takes. The object form may list
// its keys in any order and have JSON whitespace around it. The array form may stop after four
// elements.
TEST(BridgeRequestTest, ReadsTheObjectAndTheArrayForm) {
  struct Case {
    std::string body;
    RawRequest expected;
  };
  // Fields follow the array order: v, id, cap, method, args, activation. A missing args reads as
  // nullopt, a null args also reads as nullopt, and a missing activation reads as false.
  const RawRequest state{1, "a1", "notify.ask", "state", std::nullopt, false};
  const Case cases[] = {
      {R"({"v":1,"id":"a1","cap":"notify.ask","method":"state"})", state},
      {" \t\r\n{\"method\":\"state\",\"cap\":\"notify.ask\",\"id\":\"a1\",\"v\":1}\n", state},
      {R"([1,"a1","notify.ask","state"])", state},
      {R"([1,"a1","notify.ask","state",null])", state},
      {R"([1,"a1","notify.ask","state",null,false])", state},
      {R"({"v":1,"id":"a1","cap":"notify.ask","method":"state","args":null})", state},
      {R"([4294967295,"","share","share",{"title":"x"},true])",
       {4294967295u, "", "share", "share", json{{"title", "x"}}, true}},
      {R"({"v":0,"id":"a.b","cap":"","method":"","args":[1,{"a":null}],"activation":false})",
       {0, "a.b", "", "", json::array({1, {{"a", nullptr}}}), false}},
      {R"({"v":1,"id":"a1","cap":"c","method":"m","args":0})", {1, "a1", "c", "m", json(0), false}},
  };
  // The trace names the failing body, since every case shares one assertion.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto read = read_raw_request(c.body);
    // ASSERT stops this case before dereferencing a failed read, and prints the reader's error
    // text.
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
}

// Every body here is refused. The cases cover a key given twice, a key differing only in case, and
// a v that is a string, written with a fraction or exponent, negative (even -0), above 4294967295
// or null. They also cover five or seven array elements, a byte-order mark, text after the value,
// and a trailing vertical tab, which JSON does not count as whitespace.
TEST(BridgeRequestTest, RefusesAnythingButExactlyTheSixMembers) {
  const std::string cases[] = {
      R"({"v":1,"id":"a1","cap":"notify.ask","method":"state","extra":true})",
      R"({"v":1,"id":"a1","cap":"notify.ask","method":"state","V":1})",
      R"({"v":1,"id":"a1","cap":"notify.ask","method":"state","v":1})",
      R"({"v":1,"id":"a1","cap":"notify.ask"})",
      R"({"id":"a1","cap":"notify.ask","method":"state"})",
      R"({"v":"1","id":"a1","cap":"notify.ask","method":"state"})",
      R"({"v":1.0,"id":"a1","cap":"notify.ask","method":"state"})",
      R"({"v":1e0,"id":"a1","cap":"notify.ask","method":"state"})",
      R"({"v":-1,"id":"a1","cap":"notify.ask","method":"state"})",
      R"({"v":-0,"id":"a1","cap":"notify.ask","method":"state"})",
      R"({"v":4294967296,"id":"a1","cap":"notify.ask","method":"state"})",
      R"({"v":null,"id":"a1","cap":"notify.ask","method":"state"})",
      R"({"v":1,"id":1,"cap":"notify.ask","method":"state"})",
      R"({"v":1,"id":"a1","cap":null,"method":"state"})",
      R"({"v":1,"id":"a1","cap":"notify.ask","method":["state"]})",
      R"({"v":1,"id":"a1","cap":"notify.ask","method":"state","activation":"true"})",
      R"({"v":1,"id":"a1","cap":"notify.ask","method":"state","activation":1})",
      // Only "args" may stand for absent with null.
      R"({"v":1,"id":"a1","cap":"notify.ask","method":"state","activation":null})",
      R"([1,"a1","notify.ask"])",
      R"([1,"a1","notify.ask","state",null,false,null])",
      R"([])",
      R"("request")",
      R"({"v":1,"id":"a1","cap":"notify.ask","method":"state"} {})",
      R"({"v":1,"id":"a1","cap":"notify.ask","method":"state"}x)",
      "\xEF\xBB\xBF{\"v\":1,\"id\":\"a1\",\"cap\":\"notify.ask\",\"method\":\"state\"}",
      "{\"v\":1,\"id\":\"a1\",\"cap\":\"notify.ask\",\"method\":\"state\"}\x0B",
      "",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(read_raw_request(body).ok());
  }
}

// Nesting 127 arrays inside args passes and 128 fails. The lenient head reader refuses the 128
// case too, even though its v and id are usable, so a too-deep body is not answered by id.
TEST(BridgeRequestTest, ArgsNestedBeyondTheDepthLimitAreRefused) {
  const auto nested = [](int depth) {
    return R"({"v":1,"id":"a1","cap":"c","method":"m","args":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(read_raw_request(nested(127)).ok());
  EXPECT_FALSE(read_raw_request(nested(128)).ok());
  EXPECT_EQ(read_bridge_request_head(nested(128)), std::nullopt);
}

// When the strict reading succeeds, read_bridge_message returns that request and no head.
// Otherwise it returns no request and whatever head the lenient reading finds, which may itself be
// nullopt.
TEST(BridgeRequestTest, TheOneReadingGivesWhatTheTwoReadingsGive) {
  // This is 128 levels, one past the depth that passes in the test above.
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  const std::string cases[] = {
      R"({"v":1,"id":"a1","cap":"notify.ask","method":"state"})",
      R"([1,"a1","notify.ask","state",null,true])",
      // Not a request, but addressed: the same value read again would give the same head.
      R"({"v":1,"id":"a1","cap":"notify.ask"})",
      R"({"v":1,"id":"a1","extra":true})",
      // A member given twice: only the lenient reading takes it.
      R"({"v":1,"id":"a1","v":2,"id":"b2"})",
      R"({"v":1,"id":"a1","cap":"c","method":"m","cap":"d"})",
      R"({"v":1,"id":"a1","id":"a.1"})",
      // Refused by both readings.
      R"({"v":1,"id":"a1","args":)" + deep + "}",
      R"({"v":1,"id":"a1","n":1e999})",
      R"({"v":1,"id":"a1"} x)",
      R"({"v":1,"id":"a1","v":2,)",
      "",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    const BridgeMessageReading read = read_bridge_message(body);
    const auto strict = read_raw_request(body);
    // A request comes back exactly when the strict reading succeeds.
    ASSERT_EQ(read.request.has_value(), strict.ok());
    if (strict.ok()) {
      EXPECT_EQ(*read.request, *strict);
      EXPECT_EQ(read.head, std::nullopt);
    } else {
      // A failed request still carries the same head the separate lenient call would give, so the
      // caller can address its error reply.
      EXPECT_EQ(read.head, read_bridge_request_head(body));
    }
  }
}

// A head needs an object with an integer v from 0 to 4294967295. It also needs an id of 1 to 64
// characters, drawn from the shown letters, digits, '-' and '_'. Other members are ignored, a
// repeated key takes its last value, and the array form or trailing text gives no head.
TEST(BridgeRequestTest, TheHeadNeedsAnObjectWithAUsableVersionAndId) {
  const std::pair<std::string, std::optional<BridgeRequestHead>> cases[] = {
      {R"({"v":1,"id":"a1"})", BridgeRequestHead{1, "a1"}},
      {R"({"id":"Z-_9","v":4294967295,"cap":{}})", BridgeRequestHead{4294967295u, "Z-_9"}},
      {R"({"v":1,"id":"a1","v":2,"id":"b2"})", BridgeRequestHead{2, "b2"}},
      {R"({"v":1,"id":")" + std::string(64, 'x') + R"("})",
       BridgeRequestHead{1, std::string(64, 'x')}},
      {R"({"v":1,"id":")" + std::string(65, 'x') + R"("})", std::nullopt},
      {R"({"v":1,"id":""})", std::nullopt},
      {R"({"v":1,"id":"a.1"})", std::nullopt},
      {R"({"v":1,"id":"a 1"})", std::nullopt},
      {R"({"v":1,"id":"\u00e9"})", std::nullopt},
      {R"({"v":-1,"id":"a1"})", std::nullopt},
      {R"({"v":1.5,"id":"a1"})", std::nullopt},
      {R"({"v":4294967296,"id":"a1"})", std::nullopt},
      {R"({"v":"1","id":"a1"})", std::nullopt},
      {R"({"id":"a1"})", std::nullopt},
      {R"({"v":1})", std::nullopt},
      {R"([1,"a1"])", std::nullopt},
      {R"({"v":1,"id":"a1"} trailing)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, expected] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(read_bridge_request_head(body), expected);
  }
}

}  // namespace
}  // namespace corvella::core
