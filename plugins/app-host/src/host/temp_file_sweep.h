// Removing, at start, the temporary files that writers killed midway left behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "application/application.h"
#include "base/paths.h"
#include "base/temp_files.h"

namespace corvella::apphost {

// The folders the shell's writers put temporary files in; each one left out is not swept.
struct TempFileFolders {
  std::optional<std::filesystem::path> data;          // the application data folder
  std::optional<std::filesystem::path> applications;  // the user's data folder + "applications"
  std::optional<std::filesystem::path> desktop;       // the user's desktop folder
  std::optional<std::filesystem::path> notes;         // where writers note their temporary
                                                      // files: the data folder + "temp-files"
  std::string identifier;                             // the application identifier
};

// The folders of this user and application.
TempFileFolders temp_file_folders(const fw::PathResolver& paths, std::string identifier);

// Removes the temporary files whose writer has ended, by name only where no one but the shell
// names files so: in the data folder with the folders directly in it (also the names earlier
// versions used), and in the applications and desktop folders those of the pinned entries. A
// person's own file that merely looks like one ("Report.corvella-12-3.tmp" on the desktop)
// stays, as do files that a running writer owns, in this process or another. (Download staging
// folders have a sweep of their own, windows/download_staging.h.)
void sweep_temp_files(const TempFileFolders& folders);

// Everywhere else (the configuration folders, the folders downloads were saved to) only the
// files that writers of this program noted go: removed off the main thread, since one may be
// gigabytes. From here on this process notes its own.
void sweep_noted_temp_files(const fw::App& app, const TempFileFolders& folders);

}  // namespace corvella::apphost
