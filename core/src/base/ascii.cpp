/*
 * Out-of-line ASCII helpers built on the header's character tests: lower-casing a copy byte by
 * byte, parsing an unsigned decimal with overflow checked, and checking dash-separated language
 * subtags.
 */
#include "base/ascii.h"

#include <algorithm>
#include <limits>

namespace corvella::core {
namespace {

constexpr std::size_t kMaxLanguageSubtagChars = 8;

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = to_ascii_lower(c);
  return lower;
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  // Only one "+" is dropped, so "+" alone is empty and refused, and "++1" fails on its second "+".
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying: number * 10 + digit fits only while number <= (max - digit) /
    // 10; at number 1844674407370955161, digit 5 passes and digit 6 fails.
    if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

bool are_language_subtags(std::string_view text) {
  for (;;) {
    // find gives npos when no dash is left; clamping to the size makes the rest the last subtag.
    const std::size_t dash = std::min(text.find('-'), text.size());
    const std::string_view subtag = text.substr(0, dash);
    if (subtag.empty() || subtag.size() > kMaxLanguageSubtagChars) return false;
    if (!std::all_of(subtag.begin(), subtag.end(), is_ascii_alphanumeric)) return false;
    if (dash == text.size()) return true;
    text.remove_prefix(dash + 1);
  }
}

}  // namespace corvella::core
