/*
 * Checks the tool-session helpers on fixed inputs: the shape checks for DPoP headers and proofs,
 * the sign-in and sign-out bodies, the endpoint URL, and which server answers parse into a
 * session. Every parse uses the fixed clock kNow, so the expiry checks and the max-age cap give
 * exact numbers.
 */
#include "network/tool_session.h"

#include <string>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

constexpr std::uint64_t kNow = 1'700'000'000'000;

// Fields are spliced in raw, so tests can put malformed or non-numeric text into them.
std::string answer(const std::string& value, const std::string& expires,
                   const std::string& session = "ses_1") {
  return R"({"name":"__Secure-corvella.session_token","value":")" + value + R"(","sessionId":")" +
         session + R"(","expiresAt":)" + expires + "}";
}

TEST(ToolSessionTest, Credentials) {
  const std::string token16(16, 'a');
  // The scheme is case-sensitive and the token length has bounds: 16 characters pass, while 15 or
  // 8193 fail.
  EXPECT_TRUE(is_dpop_authorization("DPoP " + token16));
  EXPECT_FALSE(is_dpop_authorization("DPoP " + token16.substr(1)));
  EXPECT_FALSE(is_dpop_authorization("Bearer " + token16));
  EXPECT_FALSE(is_dpop_authorization("dpop " + token16));
  EXPECT_FALSE(is_dpop_authorization("DPoP " + std::string(8193, 'a')));
  // A proof needs exactly three dot-separated segments, and aa.b is too short.
  EXPECT_TRUE(is_dpop_proof("aaaaaa.bbbbbb.cccc"));
  EXPECT_FALSE(is_dpop_proof("aaaaaaaa.bbbbbbbbb"));
  EXPECT_FALSE(is_dpop_proof("aaaa.bbbb.cccc.dddd"));
  EXPECT_FALSE(is_dpop_proof("aa.b"));
}

TEST(ToolSessionTest, Bodies) {
  EXPECT_EQ(tool_sign_in_body(std::nullopt), "{}");
  EXPECT_EQ(tool_sign_in_body("ses_1-A"), R"({"replaces":"ses_1-A"})");
  // An id that is too long or holds '.' or '=' is left out, which gives an empty object.
  EXPECT_EQ(tool_sign_in_body(std::string(65, 'a')), "{}");
  EXPECT_EQ(tool_sign_in_body("a.b"), "{}");
  EXPECT_EQ(tool_sign_in_body("a=b"), "{}");
  EXPECT_EQ(tool_sign_out_body("ses_1"), R"({"sessionId":"ses_1"})");
  EXPECT_EQ(tool_sign_out_body(""), std::nullopt);
  EXPECT_EQ(tool_session_url("corvella.app"), "https://corvella.app/api/shell/tool-session");
}

TEST(ToolSessionTest, AnswerShapes) {
  // year lies 405 days past kNow, beyond the cookie max age, so it triggers the cap.
  const std::string later = std::to_string(kNow + 60'000);
  const std::string year = std::to_string(kNow + 365ull * 86'400'000 + 40ull * 86'400'000);
  struct Case {
    std::string body;
    bool valid;
  };
  // Valid answers are the object, the array in name, value, sessionId, expiresAt order, and either
  // with trailing whitespace. Invalid answers have trailing text, a non-integer, negative or
  // already-passed expiry, or a value with a space, comma, semicolon or non-ASCII bytes. A value
  // that is empty or over 4096 bytes is invalid too, as are a bad session id, a wrong, missing or
  // repeated name, and a non-string value.
  const Case cases[] = {
      {answer("abc", later), true},
      {R"(["__Secure-corvella.session_token","abc","ses_1",)" + later + "]", true},
      {answer("abc", later) + " \n", true},
      {answer("abc", later) + "x", false},
      {answer("abc", "1.7e12"), false},
      {answer("abc", later + ".5"), false},
      {answer("abc", "-1"), false},
      {answer("abc", std::to_string(kNow)), false},
      {answer("a b", later), false},
      {answer("a,b", later), false},
      {answer("a;b", later), false},
      {answer("\xc3\xa4", later), false},
      {answer("", later), false},
      {answer(std::string(4097, 'v'), later), false},
      {answer("abc", later, "a.b"), false},
      {answer("abc", later, std::string(65, 's')), false},
      {R"({"name":"other","value":"abc","sessionId":"s","expiresAt":)" + later + "}", false},
      {R"({"value":"abc","sessionId":"s","expiresAt":)" + later + "}", false},
      {R"({"name":"__Secure-corvella.session_token","name":"__Secure-corvella.session_token",)"
       R"("value":"abc","sessionId":"s","expiresAt":)" +
           later + "}",
       false},
      {R"({"name":"__Secure-corvella.session_token","value":1,"sessionId":"s","expiresAt":)" +
           later + "}",
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_tool_session_answer(c.body, kNow).has_value(), c.valid) << c.body;
  auto capped = parse_tool_session_answer(answer("abc", year), kNow);
  ASSERT_TRUE(capped);
  // Far expiries clamp to the max age, while near ones such as later are kept exactly.
  EXPECT_EQ(capped->expiry_ms, kNow + kSessionCookieMaxAgeMs);
  EXPECT_EQ(parse_tool_session_answer(answer("abc", later), kNow)->expiry_ms, kNow + 60'000);
}

TEST(ToolSessionTest, AnswerSizeLimit) {
  std::string body = answer("abc", std::to_string(kNow + 1000));
  std::string padded = body.substr(0, body.size() - 1) + std::string(", \"pad\":\"\"}");
  // Pads inside the empty pad string, before the closing quote and brace, so the text is exactly
  // size bytes; the extra member itself is accepted.
  auto fill = [&](std::size_t size) {
    std::string text = padded;
    text.insert(text.size() - 2, std::string(size - padded.size(), 'p'));
    return text;
  };
  // 16384 bytes is the largest answer accepted.
  EXPECT_TRUE(parse_tool_session_answer(fill(16384), kNow));
  EXPECT_FALSE(parse_tool_session_answer(fill(16385), kNow));
}

}  // namespace
}  // namespace corvella::core
