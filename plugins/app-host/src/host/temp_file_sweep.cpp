/*
 * Sweeps away leftover temporary files at start. temp_file_folders gathers the data, applications,
 * desktop and notes folders from the path resolver; each folder it cannot resolve stays empty and
 * is skipped later. sweep_temp_files removes stale files by name: in the data folder and the
 * folders directly inside it with the shell rule, and in the applications and desktop folders only
 * names with the pinned-entry prefix. sweep_noted_temp_files first notes files in the notes
 * folder, then removes the noted ones on a blocking task.
 */
#include "host/temp_file_sweep.h"

#include <system_error>

namespace corvella::apphost {
namespace {

namespace fs = std::filesystem;

// Folders that only the shell writes to: any stem of the earlier names is the shell's.
const core::TempSweep kShellFolder{std::string()};

// The folder itself is swept first, then one level of subfolders; deeper folders are not visited.
void sweep_with_subfolders(const fs::path& folder) {
  core::remove_stale_temp_files(folder, kShellFolder);
  std::error_code error;
  // An error opening or stepping the iterator ends the loop quietly, and subfolders already swept
  // stay swept.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    // is_directory follows links, so the is_symlink test is what keeps a linked folder out of the
    // sweep.
    if (it->is_directory(kind_error) && !it->is_symlink(kind_error))
      core::remove_stale_temp_files(it->path(), kShellFolder);
  }
}

}  // namespace

TempFileFolders temp_file_folders(const fw::PathResolver& paths, std::string identifier) {
  TempFileFolders folders;
  folders.data = paths.app_data_dir();
  if (auto data_home = fw::PathResolver::data_home())
    folders.applications = *data_home / "applications";
  folders.desktop = fw::PathResolver::desktop_dir();
  if (folders.data) folders.notes = *folders.data / "temp-files";
  folders.identifier = std::move(identifier);
  return folders;
}

void sweep_temp_files(const TempFileFolders& folders) {
  // The data folder is the shell's alone, so the shell rule applies to it and to its direct
  // subfolders.
  if (folders.data) sweep_with_subfolders(*folders.data);
  // Beside other programs' and the person's files, names count only for the pinned entries,
  // "<identifier>.app.<slug>.desktop".
  const std::string pinned = folders.identifier + ".app.";
  // The same pinned prefix fills both parts of the rule, so only "<identifier>.app."-prefixed
  // names are considered in these shared folders.
  const core::TempSweep pinned_entries{pinned, pinned};
  if (folders.applications) core::remove_stale_temp_files(*folders.applications, pinned_entries);
  if (folders.desktop) core::remove_stale_temp_files(*folders.desktop, pinned_entries);
}

void sweep_noted_temp_files(const fw::App& app, const TempFileFolders& folders) {
  if (!folders.notes) return;
  core::note_temp_files_in(*folders.notes);
  // The notes path is captured by value, so the blocking task keeps its own copy after this call
  // returns. Noting runs on the caller's thread before the removal is queued.
  app.runtime().spawn_blocking([notes = *folders.notes] { core::remove_noted_temp_files(notes); });
}

}  // namespace corvella::apphost
