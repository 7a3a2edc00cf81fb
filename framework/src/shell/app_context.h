// Everything the framework needs to set an application up, fixed when the program is built.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/embedded_assets.h"

namespace corvella::fw {

struct PackageInfo {
  std::string product_name;
  std::string version;  // semantic version text
  std::string package_name;
  std::string description;
};

struct WindowConfig {
  std::string label;
  std::string url;  // relative to the embedded-asset origin, or absolute
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool create = true;  // built by the framework when the loop is ready
  bool center = false;
  bool visible = true;
  bool resizable = true;
};

// One command a page may call: the full name ("plugin:" + component + "|" + command), the window
// label it is admitted from (exact), and whether only the window's embedded pages may call it.
struct CommandPermission {
  std::string command;
  std::string window_label;
  bool embedded_pages_only = true;
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;
};

struct AppContext {
  PackageInfo package;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::vector<CspDirective> csp;  // sent with the embedded HTML pages
  const EmbeddedAssetTable* assets = nullptr;
  std::vector<CommandPermission> permissions;
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  // 32 x 32 RGBA pixels, or empty.
  std::vector<std::uint8_t> default_icon_rgba;
  int default_icon_size = 0;
};

}  // namespace corvella::fw
