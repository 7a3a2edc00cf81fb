// What the shell remembers of one app window's bridge.
#pragma once

#include <cstdint>
#include <string>

namespace corvella::apphost {

struct BridgeSession {
  std::uint64_t window_token = 0;
};

}  // namespace corvella::apphost
