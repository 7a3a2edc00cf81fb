// The small enumerations that the host configuration carries: where the shell runs and how it
// was distributed. Their numbers travel between components, so they are fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvella::core {

// Also the column index of the capability registry's platform entries.
enum class ShellPlatform : std::uint8_t {
  kIos = 0,
  kAndroid = 1,
  kMacos = 2,
  kWindows = 3,
  kLinux = 4,
};

inline constexpr std::size_t kShellPlatformCount = 5;

enum class StoreChannel : std::uint8_t {
  kAppstore = 0,
  kPlay = 1,
  kDirect = 2,
};

inline constexpr std::size_t kStoreChannelCount = 3;

// The word pages and user agents see: "ios", "android", "macos", "windows" or "linux".
// A value outside the enumeration gives the empty text.
constexpr std::string_view shell_platform_word(ShellPlatform platform) {
  constexpr std::array<std::string_view, kShellPlatformCount> kWords = {"ios", "android", "macos",
                                                                        "windows", "linux"};
  const auto index = static_cast<std::size_t>(platform);
  return index < kWords.size() ? kWords[index] : std::string_view{};
}

// The platform a stored index denotes; nothing for an index past "linux".
constexpr std::optional<ShellPlatform> shell_platform_from_index(std::uint8_t index) {
  if (index >= kShellPlatformCount) return std::nullopt;
  return static_cast<ShellPlatform>(index);
}

// "appstore", "play" or "direct"; the empty text for a value outside the enumeration.
constexpr std::string_view store_channel_word(StoreChannel channel) {
  constexpr std::array<std::string_view, kStoreChannelCount> kWords = {"appstore", "play",
                                                                       "direct"};
  const auto index = static_cast<std::size_t>(channel);
  return index < kWords.size() ? kWords[index] : std::string_view{};
}

}  // namespace corvella::core
