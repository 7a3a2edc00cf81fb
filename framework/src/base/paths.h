// The per-user folders of the application, named after its identifier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvella::fw {

class PathResolver {
 public:
  explicit PathResolver(std::string identifier) : identifier_(std::move(identifier)) {}

  // $XDG_DATA_HOME (else ~/.local/share) joined with the identifier.
  std::optional<std::filesystem::path> app_data_dir() const;
  // The same folder on this system; kept apart because callers ask for it by name.
  std::optional<std::filesystem::path> app_local_data_dir() const { return app_data_dir(); }
  // $XDG_CACHE_HOME (else ~/.cache) joined with the identifier.
  std::optional<std::filesystem::path> app_cache_dir() const;
  // $XDG_CONFIG_HOME (else ~/.config) joined with the identifier.
  std::optional<std::filesystem::path> app_config_dir() const;

  // The user's data and configuration folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME, else under
  // the home folder).
  static std::optional<std::filesystem::path> data_home() {
    return user_dir("XDG_DATA_HOME", ".local/share");
  }
  static std::optional<std::filesystem::path> config_home() {
    return user_dir("XDG_CONFIG_HOME", ".config");
  }
  // The user's desktop folder (XDG user folder DESKTOP, else "Desktop" in the home folder),
  // whether or not it exists.
  static std::optional<std::filesystem::path> desktop_dir();

  // The user's folders themselves (no identifier).
  static std::optional<std::filesystem::path> user_dir(const char* xdg_variable,
                                                       const char* home_fallback);

 private:
  std::string identifier_;
};

}  // namespace corvella::fw
