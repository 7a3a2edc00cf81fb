/*
 * Reads and writes the shell's three-number version. parse_shell_version walks the text part by
 * part and hands each part to parse_version_number. format_shell_version writes the same form the
 * parser accepts.
 */
#include "shell/shell_version.h"

#include <array>

#include "base/ascii.h"

namespace corvella::core {

std::optional<std::uint16_t> parse_version_number(std::string_view part) {
  // At most four digits keep the value at or below 9999, so it always fits in 16 bits.
  if (part.empty() || part.size() > 4) return std::nullopt;
  if (part.size() > 1 && part.front() == '0') return std::nullopt;
  std::uint16_t value = 0;
  for (char c : part) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
  }
  return value;
}

std::optional<ShellVersion> parse_shell_version(std::string_view text) {
  std::array<std::uint16_t, 3> numbers{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const bool last = i + 1 == numbers.size();
    const std::size_t dot = text.find('.', start);
    // The last part runs to the end of the text, so a further dot lands inside it and fails it.
    if (!last && dot == std::string_view::npos) return std::nullopt;
    const std::size_t end = last ? text.size() : dot;
    auto number = parse_version_number(text.substr(start, end - start));
    if (!number) return std::nullopt;
    numbers[i] = *number;
    // Steps past the dot; for "1.2.3" the parts read are "1", "2" and "3".
    start = end + 1;
  }
  return ShellVersion{numbers[0], numbers[1], numbers[2]};
}

std::string format_shell_version(const ShellVersion& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.patch);
}

}  // namespace corvella::core
