#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvella::app {

inline constexpr int kDefaultIconSize = 32;
// The window and tray icon: 32 x 32 pixels, 8-bit RGBA.
std::vector<std::uint8_t> default_icon_rgba();

// The icon a pinned app gets when its own cannot be had: a 192 x 192 RGBA PNG of the same mark
// on an opaque square (app/icons/app-icon-192.png, drawn by tools/draw_icons.py).
std::string_view default_app_icon_png();

}  // namespace corvella::app
