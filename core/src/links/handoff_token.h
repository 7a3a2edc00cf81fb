// The analytics hand-off the launcher gives the shell, "v1.<distinct id>.<session id>.<consent>",
// and the query pair "_cv" that carries it into app and tool pages. A refusal is an absent
// result or the URL given back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/app_slug.h"
#include "url/url.h"

namespace corvella::core {

// The parts of a hand-off token: both ids 8 to 64 bytes of is_plain_id, consent "0" or "1".
// The views point into the parsed text.
struct HandoffToken {
  std::string_view distinct_id;
  std::string_view session_id;
  std::string_view consent;
};

std::optional<HandoffToken> parse_handoff_token(std::string_view text);

// The token the launcher last gave and when the shell received it (wall-clock ms since 1970).
struct HandoffValue {
  std::string token;
  std::uint64_t received_ms = 0;

  bool operator==(const HandoffValue&) const = default;
};

// A copy of the text with its time, when the text is a hand-off token.
std::optional<HandoffValue> parse_handoff_value(std::string_view text, std::uint64_t received_ms);

// After this age the session id is no longer passed on.
inline constexpr std::uint64_t kHandoffMaxAgeMs = 1'800'000;

// The page URL with the pair "_cv" appended to its query, carrying the held token; the session
// id is left empty once the token is kHandoffMaxAgeMs old. Unchanged for user-made apps, without
// a held value (pass none when its lock is poisoned), when the held text is no token, and when
// the URL already has a "_cv" pair.
Url add_handoff_param(const std::optional<HandoffValue>& handoff, const AppSlug& slug, Url url,
                      std::uint64_t now_ms);

// The in-app path without any "_cv" query pair (and without empty pieces); a query left empty
// loses its "?". The fragment stays as it was.
std::string strip_handoff_param(std::string_view path);

}  // namespace corvella::core
