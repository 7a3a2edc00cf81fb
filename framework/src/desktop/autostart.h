// Start at login through a freedesktop autostart entry in the user's configuration folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace corvella::fw {

class Autostart {
 public:
  // `entry_name` names the desktop file; `args` are passed after the executable.
  Autostart(std::string entry_name, std::string display_name, std::vector<std::string> args);

  // Off when the entry is missing, is no regular file, or is switched off inside.
  Result<bool> is_enabled() const;
  // (Re)writes the entry for the running executable, or for the AppImage file it runs from.
  Status enable() const;
  Status disable() const;

  std::filesystem::path entry_path() const;

 private:
  std::string entry_name_;
  std::string display_name_;
  std::vector<std::string> args_;
};

// The running program's executable path, when the system tells it.
Result<std::filesystem::path> current_executable();
// What a desktop entry should start: the AppImage file the program runs from (`running_appimage`),
// not its short-lived mount, else the running executable.
Result<std::filesystem::path> launch_target();

// Desktop-entry values as they are written in the file. `desktop_string_value` escapes a
// string or locale-string value; `desktop_exec_value` builds an Exec value that starts `program`
// with exactly `args` (field codes are not used: '%' stays literal).
std::string desktop_string_value(std::string_view text);
std::string desktop_exec_value(const std::filesystem::path& program,
                               const std::vector<std::string>& args);

}  // namespace corvella::fw
