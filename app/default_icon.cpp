#include "default_icon.h"

#include <cmath>

namespace corvella::app {

// Drawn here rather than decoded from a file so that start-up needs no image decoder: a
// violet disc with a light ring, the product's mark at this size.
std::vector<std::uint8_t> default_icon_rgba() {
  std::vector<std::uint8_t> pixels(kDefaultIconSize * kDefaultIconSize * 4, 0);
  const double centre = (kDefaultIconSize - 1) / 2.0;
  for (int y = 0; y < kDefaultIconSize; ++y) {
    for (int x = 0; x < kDefaultIconSize; ++x) {
      double distance = std::hypot(x - centre, y - centre);
      std::uint8_t* pixel = &pixels[(y * kDefaultIconSize + x) * 4];
      if (distance > 15.5) continue;
      bool ring = distance > 7.0 && distance < 10.0 && x < centre + 6;
      pixel[0] = ring ? 0xf4 : 0x5b;
      pixel[1] = ring ? 0xf0 : 0x3d;
      pixel[2] = ring ? 0xff : 0xd6;
      pixel[3] = 0xff;
    }
  }
  return pixels;
}

}  // namespace corvella::app
