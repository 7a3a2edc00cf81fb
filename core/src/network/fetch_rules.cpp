/*
 * Pure checks on the launcher's proxied requests and answers: the origin allow test, per-path
 * timeouts, token and header-value character classes, and UTF-8 repair of answer bodies.
 */
#include "network/fetch_rules.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/text_rules.h"

namespace corvella::core {
namespace {

bool is_tchar(unsigned char c) {
  if (is_ascii_alphanumeric(static_cast<char>(c))) return true;
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

// Splits on the separator and compares each piece whole. "a=1&grant_type=refresh_token" holds the
// item, but "grant_type=refresh_token_x" does not. An empty text holds only the empty item.
bool has_item(std::string_view text, char separator, std::string_view item) {
  while (true) {
    const std::size_t end = text.find(separator);
    if (text.substr(0, end) == item) return true;
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

bool is_trusted_origin(const Url& url, const TrustedOrigins& trusted) {
  const std::string origin = url.origin();
  // An opaque origin serializes as "null" and must match nothing.
  if (origin == "null") return false;
  // A blob: URL reports the origin of the URL inside it, but the fetch would go to the blob:
  // URL itself; only a URL that is its own origin's scheme counts.
  if (!origin.starts_with(url.scheme() + "://")) return false;
  // Exact, case-sensitive match against the four stored origin strings.
  return std::find(trusted.origins.begin(), trusted.origins.end(), origin) != trusted.origins.end();
}

bool is_fetchable_url(const Url& url, const TrustedOrigins& trusted) {
  // A username or a password alone is enough to refuse the URL.
  return url.username().empty() && url.password().empty() && is_trusted_origin(url, trusted);
}

unsigned fetch_timeout_for(const Url& url, const std::optional<std::string>& body) {
  const std::string& path = url.pathname();
  if (path == "/api/shell/delete-account") return kDeleteAccountTimeoutSeconds;
  // A refresh runs while the launcher waits to show anything, so it gets a short leash.
  if (path.ends_with("/oauth2/token") && body.has_value() &&
      has_item(*body, '&', "grant_type=refresh_token")) {
    return kTokenRefreshTimeoutSeconds;
  }
  return kFetchTimeoutSeconds;
}

bool is_http_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_tchar(static_cast<unsigned char>(c));
  });
}

bool is_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass here, unlike is_passed_answer_header_value, which stops at 0x7E.
    return c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

bool is_withheld_request_header(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return lower == "host" || lower == "origin" || lower == "cookie" || lower == "referer" ||
         lower == "content-length";
}

bool is_passed_answer_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
}

std::string decode_utf8_with_replacement(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  append_repaired_utf8(text, bytes);
  return text;
}

}  // namespace corvella::core
