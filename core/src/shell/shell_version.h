// The shell's own version: three numbers, their text form, parser and order.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

struct ShellVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t patch = 0;

  // Member order makes the default comparison major, then minor, then patch.
  auto operator<=>(const ShellVersion&) const = default;
};

// One part: 1 to 4 ASCII digits, no leading "0" unless the part is exactly "0".
std::optional<std::uint16_t> parse_version_number(std::string_view part);

// Exactly three parts separated by ".", each accepted by parse_version_number.
std::optional<ShellVersion> parse_shell_version(std::string_view text);

// "major.minor.patch" in decimal without leading zeros.
std::string format_shell_version(const ShellVersion& version);

}  // namespace corvella::core
