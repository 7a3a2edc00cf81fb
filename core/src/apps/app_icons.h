// Rules of an app's icon as the shell fetches it from the app's origin: which bodies are usable
// PNG icons, which manifest icon entry is taken, and what the launcher may offer back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

inline constexpr std::size_t kIconMaxBytes = 358400;
// A web manifest is a short JSON document; nothing bigger is read.
inline constexpr std::size_t kManifestMaxBytes = 65536;
inline constexpr std::string_view kFixedIconPath = "/icon-192.png";
inline constexpr std::string_view kManifestPath = "/manifest.webmanifest";

// 8 to 358400 bytes of a PNG whose header passes the icon check (at most 1024 x 1024 pixels).
bool is_usable_icon(std::string_view bytes);

// The "src" of the first "icons" entry that is a 192x192 PNG under "/icons/" for the purpose
// "any"; nothing when the text is no such manifest.
std::optional<std::string> manifest_icon_path(std::string_view manifest_text);

// Every character one of A-Z, a-z, 0-9, '+', '/' and '='.
bool is_base64_text(std::string_view text);

// Base64 text of an icon the launcher offers: its start decodes to a PNG header that passes the
// icon check. Only the first 44 characters (the 33 bytes of the header) are decoded.
bool is_offered_icon(std::string_view base64_text);

}  // namespace corvella::core
