// Rules of the tools' session cookie that need no network: the one URL the shell sends the
// launcher's credentials to, the credentials' shapes, the request bodies, and the check of the
// site's answer into the cookie the shell writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

inline constexpr std::string_view kToolSessionPath = "/api/shell/tool-session";
inline constexpr std::string_view kSessionCookieName = "__Secure-corvella.session_token";
inline constexpr std::size_t kToolSessionAnswerMaxBytes = 16384;
inline constexpr std::uint64_t kSessionCookieMaxAgeMs = 34'560'000'000;      // 400 days
inline constexpr std::uint64_t kSessionExpiryBoundMs = 253'402'300'800'000;  // year 10000
inline constexpr unsigned kToolSignInTimeoutSeconds = 15;
inline constexpr unsigned kToolSignOutTimeoutSeconds = 6;

// "https://" + site domain + "/api/shell/tool-session", the only URL the request accepts.
std::string tool_session_url(std::string_view site_domain);

// "DPoP " followed by 16 to 8192 token characters.
bool is_dpop_authorization(std::string_view text);
// 16 to 8192 token characters with exactly two '.'.
bool is_dpop_proof(std::string_view text);

// 1 to 64 plain id characters.
bool is_session_id(std::string_view text);

// {"replaces": id} when the id is acceptable, "{}" otherwise.
std::string tool_sign_in_body(const std::optional<std::string>& replaces);
// {"sessionId": id} when the id is acceptable, nothing otherwise.
std::optional<std::string> tool_sign_out_body(const std::optional<std::string>& session_id);

// Printable ASCII without space, '"', ',', ';' and '\' (RFC 6265 cookie octets).
bool is_cookie_value(std::string_view text);

struct SessionCookie {
  std::string name;
  std::string value;
  std::uint64_t expiry_ms = 0;  // capped at now + 400 days
  std::string session_id;
  bool operator==(const SessionCookie&) const = default;
};

// The site's answer, as an object {name, value, sessionId, expiresAt} or an array in that order,
// checked; nothing for anything invalid.
std::optional<SessionCookie> parse_tool_session_answer(std::string_view body, std::uint64_t now_ms);

// Wall-clock milliseconds since 1970, 0 before it, saturated at the top.
std::uint64_t now_ms();

}  // namespace corvella::core
