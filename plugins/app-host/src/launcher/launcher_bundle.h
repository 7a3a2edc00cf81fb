// Which launcher bundle this run boots, and the launcher window's navigation guard.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace corvella::apphost {

struct BootedBundle {
  // Nothing for the embedded bundle; else the downloaded bundle's sequence number.
  std::optional<std::uint64_t> sequence;
  std::map<std::string, std::string> bundle_files;
};

// Set at most once per process; a later value is dropped and false answered.
bool set_booted_bundle(BootedBundle bundle);
const BootedBundle* booted_bundle();

// The component's navigation hook: while a downloaded bundle is booted the launcher window
// stays on the embedded-asset origin and about:blank.
bool guard_launcher_navigation(const std::string& label, const std::string& url,
                               const std::string& embedded_origin);

}  // namespace corvella::apphost
