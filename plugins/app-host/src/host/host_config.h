// What the app-host component receives when the shell starts.
#pragma once

#include <string>
#include <string_view>

#include "network/fetch_rules.h"
#include "shell/host_config_types.h"
#include "shell/shell_version.h"

namespace corvella::apphost {

struct HostConfig {
  std::string apps_domain;
  std::string site_domain;
  std::string catalog_cache_file;
  core::ShellVersion shell_version;
  core::StoreChannel store_channel = core::StoreChannel::kDirect;
  core::ShellPlatform platform = core::ShellPlatform::kLinux;
  // The maker's four origins the launcher may reach through the shell.
  core::TrustedOrigins trusted_origins;
  // The PNG a pinned app gets when its own icon cannot be had; held by the program for its life.
  std::string_view default_app_icon_png;
};

}  // namespace corvella::apphost
