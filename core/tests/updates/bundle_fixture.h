// Launcher bundles and their signed manifests, made at test time.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/encoding.h"
#include "minisign_fixture.h"
#include "updates/launcher_manifest.h"

namespace corvella::core::testing {

// A fixed clock in Unix seconds, so the times in manifests and the checks made against them are
// the same on every run.
inline constexpr std::uint64_t kNow = 1'800'000'000;

// The page loads /assets/app.js, which small_bundle provides alongside it.
inline const std::string kIndexHtml =
    "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" "
    "content=\"default-src 'self'\"><script type=\"module\" src=\"/assets/app.js\"></script>"
    "</head><body><div id=\"root\"></div></body></html>";

inline std::map<std::string, std::string> small_bundle() {
  return {{"index.html", kIndexHtml},
          {"assets/app.js", "document.getElementById('root').textContent = 'hi';\n"},
          {"assets/app.css", "body { margin: 0 }\n"}};
}

// Builds an unsigned manifest. It is issued 100 seconds before now and expires one day after, so a
// check at now + 86400 is refused in the store tests. The shell range 0.3.0 to 0.4.0 takes in
// kRunning 0.3.4. ordered_json keeps keys in insertion order, so dump() gives the same text that
// gets signed.
inline nlohmann::ordered_json manifest_for(const std::map<std::string, std::string>& files,
                                           std::uint64_t sequence, std::uint64_t now = kNow) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  // std::map yields files sorted by path, so entries come in that order, each with its byte size
  // and lowercase hex SHA-256.
  for (const auto& [path, bytes] : files)
    entries.push_back(
        {{"path", path}, {"size", bytes.size()}, {"sha256", to_lower_hex(sha256(bytes))}});
  return {{"kind", "corvella-launcher-update"},
          {"format", 1},
          {"sequence", sequence},
          {"issued", now - 100},
          {"expires", now + 86400},
          {"shell", {{"min", "0.3.0"}, {"max", "0.4.0"}}},
          {"stores", {"direct"}},
          {"revoke", false},
          {"files", entries}};
}

inline LauncherUpdateSettings settings_for(const std::string& key_text,
                                           std::uint64_t embedded_sequence = 5) {
  LauncherUpdateSettings settings;
  settings.keys = read_launcher_key_list(key_text);
  settings.feed_base_url = "https://download.corvella.app/launcher/";
  settings.embedded_sequence = embedded_sequence;
  settings.store_channel = StoreChannel::kDirect;
  return settings;
}

inline const ShellVersion kRunning{0, 3, 4};

}  // namespace corvella::core::testing
