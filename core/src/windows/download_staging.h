// Where a download waits before the person picks its place: a private numbered folder under the
// application's cache folder, and the file name it is staged under.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace corvella::core {

inline constexpr int kMaxStagingFolders = 1000;

// The last piece of the proposed destination, split at "/" and "\" (bytes that are not UTF-8
// replaced first); an empty piece, "." or ".." becomes "download".
std::string staged_file_name(std::string_view proposed);

// Creates "<cache>/downloads" (with its parents, mode 0700) and in it the first folder
// "<pid>-<n>", n from 0 to 999, that did not exist yet, alone with mode 0700. Nothing when the
// folders cannot be made or all 1000 names are taken.
std::optional<std::filesystem::path> make_staging_folder(const std::filesystem::path& cache_dir,
                                                         pid_t pid);

// Removes, with what they hold, the staging folders under "<cache>/downloads" whose process has
// ended: downloads of a shell that was killed before it could keep them. Folders of running
// processes and every other name stay. Answers how many folders went.
std::size_t remove_stale_staging_folders(const std::filesystem::path& cache_dir);

}  // namespace corvella::core
