/*
 * Checks and builds the pieces of a pinned shortcut: the name a user may give, the icon bytes
 * kept, and the desktop entry text with its file name. A name reaches the entry only through
 * desktop_entry_value, so control characters cannot break the entry's lines and backslashes
 * survive the entry's own escaping.
 */
#include "desktop/shortcut_entry.h"

#include <algorithm>

#include "apps/icon_header.h"
#include "base/text_rules.h"

namespace corvella::core {
namespace {

// Control characters as spaces; text that is not UTF-8 keeps its bytes but loses its ASCII
// controls, so no line break can reach the entry.
std::string controls_as_spaces(std::string_view text) {
  std::string out;
  if (auto decoded = decode_utf8(text)) {
    for (char32_t c : *decoded) append_utf8(out, is_control_char(c) ? U' ' : c);
    return out;
  }
  // Without a decoding, only ASCII controls (below 0x20 and 0x7f) become spaces; bytes from 0x80
  // up pass through unchanged.
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  return out;
}

}  // namespace

bool has_control_chars(std::string_view text) {
  auto decoded = decode_utf8(text);
  // Text that is not UTF-8 reports false here rather than true.
  if (!decoded) return false;
  return std::any_of(decoded->begin(), decoded->end(), is_control_char);
}

bool is_shortcut_name(std::string_view name) {
  auto chars = count_scalar_values(name);
  return chars && *chars <= kMaxShortcutNameChars && !trim_white_space(name).empty() &&
         !has_control_chars(name);
}

std::string desktop_entry_value(std::string_view text) {
  const std::string spaced = controls_as_spaces(text);
  std::string escaped;
  for (char c : trim_white_space(spaced)) {
    escaped += c;
    // Each backslash is doubled, so "a\b" is written as "a\\b" and reads back as the original
    // single backslash.
    if (c == '\\') escaped += '\\';
  }
  return escaped;
}

bool is_shortcut_icon(std::string_view bytes) {
  return check_icon(bytes, kMaxShortcutIconBytes).ok();
}

std::string shortcut_entry_text(const AppSlug& slug, std::string_view name, std::string_view icon) {
  // Only the name is escaped here; the slug and the icon value are written exactly as given.
  return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + desktop_entry_value(name) +
         "\nExec=xdg-open corvella://open/" + slug.text() + "\nIcon=" + std::string(icon) +
         "\nTerminal=false\nX-Corvella-App=" + slug.text() + "\n";
}

std::string shortcut_entry_name(std::string_view identifier, const AppSlug& slug) {
  return std::string(identifier) + ".app." + slug.text() + ".desktop";
}

}  // namespace corvella::core
