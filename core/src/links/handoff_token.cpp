/*
 * Parses the launcher's analytics hand-off token, carries it into app page addresses as the "_cv"
 * query pair, and strips that pair from in-app paths. add_handoff_param parses the held text again
 * on each call and rebuilds the value from its parts, leaving the session id empty once the token
 * has aged.
 */
#include "links/handoff_token.h"

#include <array>
#include <cstddef>

#include "links/text_checks.h"

namespace corvella::core {
namespace {

constexpr std::string_view kHandoffParam = "_cv";

}  // namespace

std::optional<HandoffToken> parse_handoff_token(std::string_view text) {
  std::array<std::string_view, 4> pieces;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    // Checked before each store, so a fifth piece stops the loop: "v1.a.b.c.d" is refused before
    // anything is written past the array.
    if (count == pieces.size()) return std::nullopt;
    const std::size_t dot = text.find('.', start);
    // When no dot is left, dot is npos, and npos - start is still large enough for substr to take
    // the whole rest.
    pieces[count++] = text.substr(start, dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != pieces.size() || pieces[0] != "v1") return std::nullopt;
  for (const std::string_view id : {pieces[1], pieces[2]}) {
    if (id.size() < 8 || id.size() > 64 || !is_plain_id(id)) return std::nullopt;
  }
  if (pieces[3] != "0" && pieces[3] != "1") return std::nullopt;
  return HandoffToken{pieces[1], pieces[2], pieces[3]};
}

std::optional<HandoffValue> parse_handoff_value(std::string_view text, std::uint64_t received_ms) {
  if (!parse_handoff_token(text)) return std::nullopt;
  return HandoffValue{std::string(text), received_ms};
}

Url add_handoff_param(const std::optional<HandoffValue>& handoff, const AppSlug& slug, Url url,
                      std::uint64_t now_ms) {
  if (slug.is_user_made() || !handoff) return url;
  for (const auto& [name, value] : url.query_pairs()) {
    if (name == kHandoffParam) return url;
  }
  const auto token = parse_handoff_token(handoff->token);
  if (!token) return url;
  // A clock that reads earlier than the receipt time gives an age of 0 rather than wrapping
  // around.
  const std::uint64_t age = now_ms > handoff->received_ms ? now_ms - handoff->received_ms : 0;
  // At an age of 1,800,000 ms or more, the value becomes "v1.<distinct id>..<consent>" with an
  // empty session id.
  const std::string_view session_id = age < kHandoffMaxAgeMs ? token->session_id : "";
  std::string value = "v1.";
  value.append(token->distinct_id).append(".").append(session_id).append(".");
  value.append(token->consent);
  url.append_query_pair(kHandoffParam, value);
  return url;
}

std::string strip_handoff_param(std::string_view path) {
  auto hash = path.find('#');
  std::string_view before_fragment = path.substr(0, hash);
  auto question = before_fragment.find('?');
  if (question == std::string_view::npos) return std::string(path);
  std::string kept;
  std::string_view query = before_fragment.substr(question + 1);
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    // Pieces are matched by their undecoded text before the first '=', so both "_cv=x" and a bare
    // "_cv" are dropped; empty pieces from "&&" are dropped too.
    if (!piece.empty() && piece.substr(0, piece.find('=')) != kHandoffParam) {
      if (!kept.empty()) kept += '&';
      kept.append(piece);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  std::string result(before_fragment.substr(0, question));
  if (!kept.empty()) result += "?" + kept;
  // For example, "/p?_cv=v1&a=1#f" becomes "/p?a=1#f", and "/p?_cv=x#f" becomes "/p#f".
  if (hash != std::string_view::npos) result += path.substr(hash);
  return result;
}

}  // namespace corvella::core
