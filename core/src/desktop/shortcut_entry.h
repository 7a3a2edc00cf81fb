// Pinned desktop shortcuts: which names are taken, which downloaded icons are kept, and the
// desktop entry that opens an app through its corvella://open/ link.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "apps/app_slug.h"

namespace corvella::core {

inline constexpr std::size_t kMaxShortcutNameChars = 60;
inline constexpr std::size_t kMaxShortcutIconBytes = 524288;
// Written when the app's icon could not be written.
inline constexpr std::string_view kFallbackIconName = "Corvella";

// A character below U+0020 or from U+007F to U+009F. Bytes that are not UTF-8 count as none.
bool has_control_chars(std::string_view text);

// Not empty once trimmed, at most 60 characters as given, no control character.
bool is_shortcut_name(std::string_view name);

// A string value of a desktop entry: control characters become spaces, the ends are trimmed,
// backslashes are doubled.
std::string desktop_entry_value(std::string_view text);

// 8 to 524288 bytes of a PNG whose header passes the icon check (at most 1024 x 1024 pixels).
bool is_shortcut_icon(std::string_view bytes);

// The entry's text; `icon` is the Icon value as written (see desktop_entry_value).
std::string shortcut_entry_text(const AppSlug& slug, std::string_view name, std::string_view icon);

// "<identifier>.app.<slug>.desktop", the name of both the menu entry and the desktop copy.
std::string shortcut_entry_name(std::string_view identifier, const AppSlug& slug);

}  // namespace corvella::core
