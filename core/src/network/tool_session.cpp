/*
 * Builds and checks what the shell exchanges with the site's tool-session endpoint: credential
 * shapes through is_token_text, the JSON sign-in and sign-out bodies, and the answer turned into a
 * SessionCookie. The cookie's value must be cookie octets, and its expiry is cut to at most 400
 * days from now.
 */
#include "network/tool_session.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "base/json_strict.h"
#include "links/text_checks.h"

namespace corvella::core {
namespace {

constexpr std::size_t kTokenMinChars = 16;
constexpr std::size_t kTokenMaxChars = 8192;
constexpr std::size_t kCookieValueMaxBytes = 4096;
constexpr std::string_view kDpopScheme = "DPoP ";

bool is_token_of_length(std::string_view text) {
  return text.size() >= kTokenMinChars && text.size() <= kTokenMaxChars && is_token_text(text);
}

// The gaps are 0x22, 0x2C, 0x3B and 0x5C; space and the controls lie below 0x21.
bool is_cookie_octet(unsigned char c) {
  return c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A) ||
         (c >= 0x3C && c <= 0x5B) || (c >= 0x5D && c <= 0x7E);
}

// Built through the JSON library rather than by pasting text, so the id is written as a JSON
// string.
std::string single_member_object(std::string_view name, const std::string& value) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object[std::string(name)] = value;
  return write_json_compact(object);
}

}  // namespace

std::string tool_session_url(std::string_view site_domain) {
  return "https://" + std::string(site_domain) + std::string(kToolSessionPath);
}

bool is_dpop_authorization(std::string_view text) {
  return text.starts_with(kDpopScheme) && is_token_of_length(text.substr(kDpopScheme.size()));
}

bool is_dpop_proof(std::string_view text) {
  // Two dots give three dot-separated parts. The token class already allows '.', so the count is
  // the only shape test.
  return is_token_of_length(text) && std::count(text.begin(), text.end(), '.') == 2;
}

bool is_session_id(std::string_view text) {
  return !text.empty() && text.size() <= 64 && is_plain_id(text);
}

std::string tool_sign_in_body(const std::optional<std::string>& replaces) {
  // An unusable id is dropped, not refused: sign-in still goes ahead with an empty object.
  if (!replaces || !is_session_id(*replaces)) return "{}";
  return single_member_object("replaces", *replaces);
}

std::optional<std::string> tool_sign_out_body(const std::optional<std::string>& session_id) {
  // Unlike sign-in, an unusable id yields no body at all.
  if (!session_id || !is_session_id(*session_id)) return std::nullopt;
  return single_member_object("sessionId", *session_id);
}

bool is_cookie_value(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_cookie_octet(static_cast<unsigned char>(c)); });
}

std::optional<SessionCookie> parse_tool_session_answer(std::string_view body, std::uint64_t now) {
  auto parsed = parse_json_strict(body, kToolSessionAnswerMaxBytes);
  if (!parsed) return std::nullopt;
  RecordReader record(parsed.value(), {"name", "value", "sessionId", "expiresAt"});
  auto name = record.string("name");
  auto value = record.string("value");
  auto session_id = record.string("sessionId");
  auto expires = record.u64("expiresAt");
  // The dereferences below rely on a successful finish having read all four members.
  if (!record.finish()) return std::nullopt;
  if (*name != kSessionCookieName || value->empty() || value->size() > kCookieValueMaxBytes ||
      !is_cookie_value(*value) || !is_session_id(*session_id) || *expires <= now)
    return std::nullopt;
  // Saturating add: now + 400 days, or the largest value when that would overflow. Example: now =
  // 1,000 and expiresAt = 10^12 give an expiry of 34,560,001,000.
  std::uint64_t cap = now > std::numeric_limits<std::uint64_t>::max() - kSessionCookieMaxAgeMs
                          ? std::numeric_limits<std::uint64_t>::max()
                          : now + kSessionCookieMaxAgeMs;
  return SessionCookie{*name, *value, std::min(*expires, cap), *session_id};
}

std::uint64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock before 1970 gives 0 rather than a wrapped huge value.
  if (since.count() < 0) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return static_cast<std::uint64_t>(ms);
}

}  // namespace corvella::core
