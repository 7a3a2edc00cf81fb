// Rules of the launcher's proxied fetch that need no network: which origins the launcher may
// reach, how long one exchange may take, which methods and header fields are well-formed, and
// how an answer is turned into text for the page.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace corvella::core {

// The maker's four fixed origins, each written "https://" + host (default port, so no port).
struct TrustedOrigins {
  std::array<std::string, 4> origins;
};

// True when the URL's origin (scheme://host, plus ":port" for a port other than the scheme's
// default) equals one of the trusted origins. Path, query, fragment and user information do not
// matter; an opaque origin is never trusted, nor is a URL whose origin is borrowed from an inner
// URL (blob:), since only the URL itself is ever fetched.
bool is_trusted_origin(const Url& url, const TrustedOrigins& trusted);

// Whether the launcher's fetch may send to the URL: its origin is trusted and it carries no user
// information, which the HTTP client would otherwise turn into Basic credentials sent along.
bool is_fetchable_url(const Url& url, const TrustedOrigins& trusted);

inline constexpr unsigned kFetchTimeoutSeconds = 30;
inline constexpr unsigned kDeleteAccountTimeoutSeconds = 120;
inline constexpr unsigned kTokenRefreshTimeoutSeconds = 12;

// Total time limit in seconds for one exchange: 120 for the path "/api/shell/delete-account",
// 12 for a path ending "/oauth2/token" whose raw body has an item (split on "&") exactly
// "grant_type=refresh_token", 30 for everything else.
unsigned fetch_timeout_for(const Url& url, const std::optional<std::string>& body);

// The largest answer body the launcher is handed.
inline constexpr std::size_t kFetchAnswerMaxBytes = 8388608;

// One or more token characters: ALPHA, DIGIT and !#$%&'*+-.^_`|~. Methods and header names are
// tokens; their case is kept as written.
bool is_http_token(std::string_view text);
inline bool is_http_method(std::string_view text) { return is_http_token(text); }
inline bool is_header_name(std::string_view text) { return is_http_token(text); }

// A request header value the shell will send: horizontal tab, 0x20..0x7E and bytes from 0x80 up.
// NUL, CR, LF and the other controls (DEL included) would let a value end the field early or
// start another one.
bool is_header_value(std::string_view value);

// Request headers the launcher may not set through the shell: "host", "origin", "cookie",
// "referer" and "content-length", compared in ASCII lower case.
bool is_withheld_request_header(std::string_view name);

// An answer header value handed to the page: only horizontal tab and 0x20..0x7E.
bool is_passed_answer_header_value(std::string_view value);

// The bytes read as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
std::string decode_utf8_with_replacement(std::string_view bytes);

}  // namespace corvella::core
