/*
 * Resolves the per-user XDG folders from the environment on every call, falling back to fixed
 * folders under HOME, and joins the application identifier onto the app folders. Each answer is an
 * absolute path or nothing: a relative variable is ignored, and a missing or relative HOME gives
 * nothing.
 */
#include "base/paths.h"

#include <glib.h>

#include <cstdlib>

namespace corvella::fw {

std::optional<std::filesystem::path> PathResolver::user_dir(const char* xdg_variable,
                                                            const char* home_fallback) {
  // The base-directory rules only accept absolute values; anything else falls back to the home.
  const char* value = std::getenv(xdg_variable);
  if (value && value[0] == '/') return std::filesystem::path(value);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::nullopt;
  // For example, with XDG_CACHE_HOME unset and HOME=/home/u, the cache base is /home/u/.cache.
  return std::filesystem::path(home) / home_fallback;
}

std::optional<std::filesystem::path> PathResolver::desktop_dir() {
  const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  // GLib may give no desktop folder, and a relative answer is treated the same way.
  if (!desktop || desktop[0] != '/') return std::nullopt;
  return std::filesystem::path(desktop);
}

std::optional<std::filesystem::path> PathResolver::app_data_dir() const {
  auto base = user_dir("XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  return *base / identifier_;
}

std::optional<std::filesystem::path> PathResolver::app_cache_dir() const {
  auto base = user_dir("XDG_CACHE_HOME", ".cache");
  if (!base) return std::nullopt;
  return *base / identifier_;
}

std::optional<std::filesystem::path> PathResolver::app_config_dir() const {
  auto base = user_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / identifier_;
}

}  // namespace corvella::fw
