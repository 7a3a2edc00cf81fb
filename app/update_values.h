// The update settings fixed when an executable is built: the trusted launcher-bundle keys, the
// bundle feed, the embedded bundle's sequence and the updater's public key. Each executable
// links its own definition, so a test build can carry throw-away keys.
#pragma once

#include <cstdint>

namespace corvella::app {

struct UpdateValues {
  const char* launcher_keys;        // empty: launcher-bundle updates off
  const char* launcher_feed;        // base URL of "manifest.json" and the bundle files
  std::uint64_t embedded_sequence;  // the embedded launcher bundle's sequence
  const char* updater_public_key;   // Base64 of a two-line Minisign public-key file, or empty
};

const UpdateValues& update_values();

}  // namespace corvella::app
