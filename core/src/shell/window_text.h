// Texts that dress shell windows: titles and the web views' user agent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/host_config_types.h"
#include "shell/shell_version.h"

namespace corvella::core {

// Drops control, zero-width and direction-format characters, keeps at most 60 characters and
// trims white space at both ends. Bytes that are not UTF-8 count as dropped characters.
std::string clean_title_text(std::string_view text);

std::string pick_window_title(const std::optional<std::string>& first,
                              const std::optional<std::string>& second,
                              std::string_view default_title);

// The user agent of every shell web view for this version, channel and platform.
std::string shell_user_agent_text(const ShellVersion& version, StoreChannel channel,
                                  ShellPlatform platform);

}  // namespace corvella::core
