/*
 * Tests the answer texts the bridge sends back to a page. Each BridgeErrorCode maps by its number
 * to one protocol word, and a number past the last code gives an empty word. Answers are compact
 * JSON with every member, nested ones included, in byte order. Every id, message and result text
 * is escaped exactly as nlohmann::json's dump writes it when invalid UTF-8 is replaced.
 */
#include "bridge/bridge_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace corvella::core {
namespace {

using nlohmann::json;

TEST(BridgeAnswersTest, ErrorCodesHaveTheirProtocolNumbersAndWords) {
  const std::string_view words[] = {"unsupported",
                                    "invalid_argument",
                                    "too_large",
                                    "busy",
                                    "denied",
                                    "needs_permission",
                                    "needs_update",
                                    "disabled",
                                    "refused_by_store",
                                    "unsupported_device",
                                    "unsupported_platform",
                                    "not_declared",
                                    "needs_user_activation",
                                    "cancelled",
                                    "failed"};
  // The word table must cover every code, so a code added without its word fails here.
  ASSERT_EQ(std::size(words), kBridgeErrorCodeCount);
  for (std::size_t number = 0; number < kBridgeErrorCodeCount; ++number) {
    EXPECT_EQ(bridge_error_code_word(static_cast<BridgeErrorCode>(number)), words[number]);
  }
  // 15 is the first number past the fifteen codes.
  EXPECT_EQ(bridge_error_code_word(static_cast<BridgeErrorCode>(15)), "");
}

TEST(BridgeAnswersTest, AnswersAreCompactWithMembersInByteOrder) {
  EXPECT_EQ(
      bridge_error_answer(1, "a1", BridgeErrorCode::kInvalidArgument, "malformed request"),
      R"({"error":{"code":"invalid_argument","message":"malformed request"},"id":"a1","ok":false,"v":1})");
  // The largest uint32 version is written in full, and the id keeps its capital, underscore and
  // hyphen.
  EXPECT_EQ(
      bridge_error_answer(4294967295u, "Z_-9", BridgeErrorCode::kCancelled, "the person said no"),
      R"({"error":{"code":"cancelled","message":"the person said no"},"id":"Z_-9","ok":false,"v":4294967295})");
  EXPECT_EQ(bridge_success_answer(1, "r1", json{{"state", "default"}}),
            R"({"id":"r1","ok":true,"result":{"state":"default"},"v":1})");
  // Objects inside a result come out in byte order too ('Z' sorts before 'a').
  EXPECT_EQ(bridge_success_answer(2, "r2", json{{"b", 1}, {"a", {{"z", 1}, {"Z", 2}}}}),
            R"({"id":"r2","ok":true,"result":{"a":{"Z":2,"z":1},"b":1},"v":2})");
  // A null result is still written, as null.
  EXPECT_EQ(bridge_success_answer(1, "r3", nullptr),
            R"({"id":"r3","ok":true,"result":null,"v":1})");
}

TEST(BridgeAnswersTest, TextsAreEscapedAsJsonStrings) {
  EXPECT_EQ(
      bridge_error_answer(1, "a\"b", BridgeErrorCode::kFailed, "line\nbreak \u2019"),
      "{\"error\":{\"code\":\"failed\",\"message\":\"line\\nbreak \u2019\"},\"id\":\"a\\\"b\","
      "\"ok\":false,\"v\":1}");
}

TEST(BridgeAnswersTest, EveryTextIsWrittenAsTheJsonWriterWritesIt) {
  const std::string texts[] = {
      "",        "plain-id_9",  "a\"b",     "back\\slash",          "tab\there",
      "del\x7f", "caf\xc3\xa9", "bad \xff", std::string("nul\0", 4)};
  // These texts cover quotes, backslashes, control bytes, DEL, multi-byte UTF-8, an invalid byte
  // and an embedded NUL, each used as id, message and result at once.
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const json error = {
        {"error", {{"code", "failed"}, {"message", text}}}, {"id", text}, {"ok", false}, {"v", 7}};
    // dump(-1, ' ', false, replace) means no indentation, non-ASCII left unescaped, and invalid
    // UTF-8 replaced with U+FFFD instead of throwing; members come out sorted because
    // nlohmann::json objects keep their keys ordered.
    EXPECT_EQ(bridge_error_answer(7, text, BridgeErrorCode::kFailed, text),
              error.dump(-1, ' ', false, json::error_handler_t::replace));
    const json success = {{"id", text}, {"ok", true}, {"result", text}, {"v", 7}};
    EXPECT_EQ(bridge_success_answer(7, text, text),
              success.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace corvella::core
