// The shell's own update feed: the release it offers and the package check.
//
// The feed ("/updates/latest.json") is one JSON object:
//   {"version": "0.3.5", "platforms": {"linux-x86_64": {"url": "https://...",
//    "signature": "<Base64 of the package's Minisign signature file>"}}, ...}
// Members other than these are ignored (release notes, dates). The signature's trusted comment
// names the release it signs (see updates/release_binding.h).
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
  std::string file_name;  // the url's last path segment, percent-decoded
  std::string signature;  // the Minisign signature file's text
};

// The release for this platform, or the reason the feed is refused.
Result<AppRelease, std::string> parse_update_feed(std::string_view text);

// Before the package is fetched: the signature is the key holder's (its global signature
// verifies with the key of a Minisign public-key file given as its Base64 text) and its trusted
// comment names this release, newer than `running_version`. The error says what failed.
Status<std::string> verify_release_signature(std::string_view public_key_file_base64,
                                             const AppRelease& release,
                                             std::string_view running_version);

// The same, and the package's bytes verify against the signature.
Status<std::string> verify_package(std::string_view public_key_file_base64,
                                   const AppRelease& release, std::string_view package,
                                   std::string_view running_version);

}  // namespace corvella::core
