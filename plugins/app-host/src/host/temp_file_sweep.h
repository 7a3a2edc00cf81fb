// Removing, at start, the temporary files that writers killed midway left behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/temp_files.h"

namespace corvella::apphost {

// The folders the shell's writers put temporary files in; each one left out is not swept.
struct TempFileFolders {
  std::optional<std::filesystem::path> data;          // the application data folder
  std::optional<std::filesystem::path> applications;  // the user's data folder + "applications"
  std::optional<std::filesystem::path> config;        // the user's configuration folder, with
                                                      // its "autostart" folder
  std::optional<std::filesystem::path> desktop;       // the user's desktop folder
  std::string identifier;                             // the application identifier
};

// The folders of this user and application.
TempFileFolders temp_file_folders(const fw::PathResolver& paths, std::string identifier);

// Removes the temporary files in those folders (the data folder with the folders directly in it)
// whose writer has ended, also the names earlier versions used where only the shell wrote them:
// in the data folders, and in the applications and desktop folders beside the pinned entries.
// Files that a running writer owns, in this process or another, stay. (Download staging folders
// have a sweep of their own, windows/download_staging.h.)
void sweep_temp_files(const TempFileFolders& folders);

}  // namespace corvella::apphost
