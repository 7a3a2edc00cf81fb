/*
 * Builds the short texts shown on shell windows. clean_title_text filters a candidate title one
 * decoded character at a time and caps its length. pick_window_title passes two candidates through
 * it in order. shell_user_agent_text joins a fixed browser-style string for the platform with the
 * shell version and, off the direct channel, the store channel word.
 */
#include "shell/window_text.h"

#include "base/text_rules.h"

namespace corvella::core {
namespace {

// Counts decoded characters, not bytes, and characters that are dropped do not count toward it.
constexpr size_t kTitleCharacters = 60;

bool dropped_from_titles(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string clean_title_text(std::string_view text) {
  auto decoded = decode_utf8(text);
  // If the text does not decode as UTF-8, the whole title comes out empty.
  if (!decoded) return {};
  std::string kept;
  size_t count = 0;
  for (char32_t c : *decoded) {
    if (dropped_from_titles(c)) continue;
    // The cap is applied before trimming, so 60 kept characters that begin with spaces come out
    // shorter.
    if (count == kTitleCharacters) break;
    append_utf8(kept, c);
    ++count;
  }
  return std::string(trim_white_space(kept));
}

std::string pick_window_title(const std::optional<std::string>& first,
                              const std::optional<std::string>& second,
                              std::string_view default_title) {
  if (first) {
    std::string cleaned = clean_title_text(*first);
    if (!cleaned.empty()) return cleaned;
  }
  // The first candidate wins only if something survives cleaning. The second is refused only when
  // it equals the default title, so a second that cleans to empty is returned as empty.
  if (second) {
    std::string cleaned = clean_title_text(*second);
    if (cleaned != default_title) return cleaned;
  }
  return {};
}

std::string shell_user_agent_text(const ShellVersion& version, StoreChannel channel,
                                  ShellPlatform platform) {
  std::string base;
  switch (platform) {
    case ShellPlatform::kWindows:
      base =
          "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0";
      break;
    case ShellPlatform::kMacos:
      base =
          "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
          "Gecko) Version/17.0 Safari/605.1.15";
      break;
    // Covers Linux and any other platform value.
    default:
      base =
          "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
          "Version/17.0 Safari/605.1.15";
  }
  std::string suffix = " CorvellaShell/" + format_shell_version(version);
  // Example: on the direct channel the result is the base string plus only the shell version
  // suffix.
  if (channel != StoreChannel::kDirect)
    suffix += " CorvellaStore/" + std::string(store_channel_word(channel));
  return base + suffix;
}

}  // namespace corvella::core
