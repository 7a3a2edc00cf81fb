// ASCII character classes and case for protocol text (URLs, headers, labels, tags, file names):
// only ASCII letters have a case there and only ASCII digits count, whatever the locale says.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_alphanumeric(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
// "0".."9" and "a".."z": the bytes of slugs and lower-case names.
constexpr bool is_ascii_lower_alphanumeric(char c) {
  return is_ascii_lower(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// "0".."9" and "a".."f" only, as lower-case hex writers give them.
constexpr bool is_ascii_lower_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f');
}
namespace ascii_detail {
constexpr std::array<int8_t, 256> build_hex_values() {
  std::array<int8_t, 256> values{};
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    values[byte] = static_cast<int8_t>(is_ascii_digit(c)      ? c - '0'
                                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                              : -1);
  }
  return values;
}
inline constexpr std::array<int8_t, 256> kHexValues = build_hex_values();
}  // namespace ascii_detail

// The value of a hex digit of either case; -1 for any other byte. A table, not three range
// tests: percent-decoding reads two of these for every escaped byte.
constexpr int ascii_hex_value(char c) {
  return ascii_detail::kHexValues[static_cast<unsigned char>(c)];
}

// "A".."Z" become "a".."z"; every other byte stays.
constexpr char to_ascii_lower(char c) {
  return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view text);

// An unsigned decimal number of ASCII digits with at most one leading "+"; nothing when empty,
// signed negatively, not all digits or beyond 64 bits.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

// The subtags of a language tag: runs of 1 to 8 ASCII letters or digits with one "-" between two
// ("pt-BR", "zh-Hant-TW"). Each reader of tags adds its own rules on the first subtag and the
// length.
bool are_language_subtags(std::string_view text);

}  // namespace corvella::core
