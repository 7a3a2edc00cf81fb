// ASCII character classes and case for protocol text (URLs, headers, labels, tags, file names):
// only ASCII letters have a case there and only ASCII digits count, whatever the locale says.
#pragma once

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
// The value of a hex digit of either case; -1 for any other byte.
constexpr int ascii_hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "A".."Z" become "a".."z"; every other byte stays.
constexpr char to_ascii_lower(char c) {
  return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view text);

// An unsigned decimal number of ASCII digits with at most one leading "+"; nothing when empty,
// signed negatively, not all digits or beyond 64 bits.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace corvella::core
