/*
 * Turns error codes into protocol words and builds the bridge's error and success answers by hand.
 * Members are appended in the byte order of their names, so no sorting map is needed. Each string
 * value goes through json_string, which quotes plain printable ASCII directly and hands anything
 * else to the strict JSON writer. A result given as a JSON value is written sorted by that writer
 * before it is spliced in.
 */
#include "bridge/bridge_answers.h"

#include <algorithm>
#include <array>

#include "base/json_strict.h"

namespace corvella::core {

std::string_view bridge_error_code_word(BridgeErrorCode code) {
  // The array is indexed by the enum's numeric value, so its order must match BridgeErrorCode;
  // e.g. kNotDeclared = 11 picks "not_declared".
  constexpr std::array<std::string_view, kBridgeErrorCodeCount> kWords = {"unsupported",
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
  const auto index = static_cast<std::size_t>(code);
  // A code cast from an out-of-range number yields the empty view, which json_string writes as ""
  // (two quotes), since all_of holds on an empty range.
  return index < kWords.size() ? kWords[index] : std::string_view{};
}

namespace {

// Printable ASCII other than the quote and the backslash stands in a JSON string as it is.
bool needs_no_escapes(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char byte) {
    // Bytes of 0x80 and above fail this test whether char is signed (negative, below 0x20) or
    // unsigned (above 0x7E), so UTF-8 text always goes to the writer.
    return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
  });
}

// Ids, code words and most messages need no escapes; the JSON writer handles the rest.
std::string json_string(std::string_view text) {
  // The std::string becomes a JSON string value, which the writer escapes; e.g. a message holding
  // a quote takes this path.
  if (!needs_no_escapes(text)) return write_json_sorted(std::string(text));
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '"';
  literal += text;
  literal += '"';
  return literal;
}

}  // namespace

// The members are written in the byte order of their names, so no map has to sort them.
std::string bridge_error_answer(std::uint32_t v, std::string_view id, BridgeErrorCode code,
                                std::string_view message) {
  // Byte order puts error, id, ok, v at the top level, and code before message inside error.
  std::string answer = R"({"error":{"code":)";
  answer += json_string(bridge_error_code_word(code));
  answer += R"(,"message":)";
  answer += json_string(message);
  answer += R"(},"id":)";
  answer += json_string(id);
  answer += R"(,"ok":false,"v":)";
  answer += std::to_string(v);
  answer += '}';
  return answer;
}

std::string bridge_success_answer(std::uint32_t v, std::string_view id,
                                  const nlohmann::json& result) {
  return bridge_success_answer_text(v, id, write_json_sorted(result));
}

std::string bridge_success_answer_text(std::uint32_t v, std::string_view id,
                                       std::string_view result_json) {
  std::string answer = R"({"id":)";
  answer += json_string(id);
  answer += R"(,"ok":true,"result":)";
  // result_json is copied in as given, so the caller must supply the compact, sorted form.
  answer += result_json;
  answer += R"(,"v":)";
  answer += std::to_string(v);
  answer += '}';
  return answer;
}

}  // namespace corvella::core
