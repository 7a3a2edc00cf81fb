// The shell's own update feed: the release it offers and the package check.
//
// The feed ("/updates/latest.json") is one JSON object:
//   {"version": "0.3.5", "platforms": {"linux-x86_64": {"url": "https://...",
//    "signature": "<Base64 of the package's Minisign signature file>"}}, ...}
// Members other than these are ignored (release notes, dates).
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace corvella::core {

inline constexpr std::size_t kUpdateFeedCap = 65536;
inline constexpr const char* kUpdatePlatformKey = "linux-x86_64";

struct AppRelease {
  std::string version;  // as the feed gives it
  std::string url;
  std::string signature;  // the Minisign signature file's text
};

// The release for this platform, or the reason the feed is refused.
Result<AppRelease, std::string> parse_update_feed(std::string_view text);

// Checks the package's bytes against the signature with the key of a Minisign public-key file
// given as its Base64 text. The error says what failed.
Status<std::string> verify_package(std::string_view public_key_file_base64,
                                   std::string_view package, std::string_view signature_text);

}  // namespace corvella::core
