#pragma once

#include <cstdint>
#include <vector>

namespace corvella::app {

inline constexpr int kDefaultIconSize = 32;
// The window and tray icon: 32 x 32 pixels, 8-bit RGBA.
std::vector<std::uint8_t> default_icon_rgba();

}  // namespace corvella::app
