// Where a download waits before the person picks its place: a private numbered folder under the
// application's cache folder, the file name it is staged under, and how much it may stage.
//
// A staging folder "<cache>/downloads/<pid>-<n>" belongs to the process that holds the lock of
// its lock file "<pid>-<n>.lock" beside it. The lock goes with the process however it ends, so a
// start can tell exactly which folders no running shell owns and remove them: a folder is never
// judged by its age or by the process id in its name (ids are reused).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/unique_fd.h"

namespace corvella::core {

inline constexpr int kMaxStagingFolders = 1000;
// No download stages more than this, whatever the free space.
inline constexpr std::uint64_t kStagingCeilingBytes = std::uint64_t{4} << 30;
// What a download leaves free on the cache folder's file system for everything else.
inline constexpr std::uint64_t kStagingFreeMarginBytes = std::uint64_t{256} << 20;

// The last piece of the proposed destination, split at "/" and "\" (bytes that are not UTF-8
// replaced first); an empty piece, "." or ".." becomes "download".
std::string staged_file_name(std::string_view proposed);

// What a download of unknown length, or past its announced length, may still write after the
// shell last let it go on, before the shell sees its bytes and stops it: the room it holds back
// from each other download, and keeps free for itself while it goes on.
inline constexpr std::uint64_t kStagingInFlightBytes = std::uint64_t{512} << 10;

// What a new download may stage when its file system has `free_bytes` free and the downloads
// running already hold back `reserved` bytes between them (room_held_by): the free space less the
// margin less that, at most the ceiling; 0 (refused) when nothing is left.
std::uint64_t staging_byte_cap(std::uint64_t free_bytes, std::uint64_t reserved = 0);

// The room a running download holds back from the others after `received` bytes: what it
// announced (`expected`, 0 for no length) and has still to receive; without a length, or past it,
// only the bytes it may have in flight. The free space is measured as its bytes arrive instead,
// so a download of unknown length holds back no room it may never use.
std::uint64_t room_held_by(std::uint64_t received, std::uint64_t expected);

// Whether a new download announcing `expected` bytes (0: no length) may begin when its file
// system has `free_bytes` free and the running downloads hold back `reserved` bytes between them.
// One with a length must fit in its cap (staging_byte_cap). One without must find the room it
// needs to go on (may_stage_on): the others' room and its own bytes in flight above the margin,
// so that it is refused at its start, as one with a length is, rather than let in only to be
// stopped at its first report.
bool may_begin_staging(std::uint64_t expected, std::uint64_t free_bytes, std::uint64_t reserved);

// Whether a running download is still within the length it announced (`expected`, 0 for none):
// its room was counted when it began, so no free space need be measured for it.
bool within_announced_length(std::uint64_t received, std::uint64_t expected);

// Whether a running download may go on after `received` bytes (of `expected` announced, 0 for
// none) now that its file system has `free_bytes` free. Within its announced length it goes on:
// its room was counted when it began, and the others leave that room alone. Past it, or without
// a length, the free space above the margin must still hold the room the other running downloads
// hold (`held_for_others`) and its own bytes in flight (kStagingInFlightBytes): it stops while
// what it may still write fits. So the downloads share the room above the margin however many run
// at once, and what they may still write after their stop lands above it.
bool may_stage_on(std::uint64_t received, std::uint64_t expected, std::uint64_t free_bytes,
                  std::uint64_t held_for_others);

// Whether a download that has written `received` bytes, or that announced `expected` bytes
// (0: no length announced), goes past `cap`.
bool exceeds_staging_cap(std::uint64_t received, std::uint64_t expected, std::uint64_t cap);

// The bytes an unprivileged writer may still put on the file system that holds `path`.
std::optional<std::uint64_t> free_bytes_at(const std::filesystem::path& path);

// One staging folder, owned while this object holds its lock. Dropping it lets go of the lock and
// leaves the folder for the next start to remove.
class StagingFolder {
 public:
  StagingFolder(std::filesystem::path folder, UniqueFd lock);
  StagingFolder(StagingFolder&&) noexcept = default;
  StagingFolder& operator=(StagingFolder&&) noexcept = default;

  const std::filesystem::path& path() const { return folder_; }

  // Removes the folder with everything in it, then its lock file; errors are ignored.
  void remove() &&;
  // Removes everything in the folder but the entry named `kept` (a file the person saved into
  // the folder), then the lock file: the folder stays as an ordinary folder no start removes.
  void remove_all_but(const std::filesystem::path& kept) &&;

 private:
  std::filesystem::path folder_;
  UniqueFd lock_;
};

// Creates "<cache>/downloads" (with its parents, mode 0700) and in it, for n from 0 to 999, the
// first folder "<pid>-<n>" (alone, mode 0700) that did not exist and whose lock this process
// could take. Nothing when the folders cannot be made or all 1000 names are taken.
std::optional<StagingFolder> make_staging_folder(const std::filesystem::path& cache_dir, pid_t pid);

// Removes from "<cache>/downloads" the staging folders whose lock no process holds, with their
// lock files, and lock files left without a folder. A folder without a lock file is left alone:
// it is no staging folder (any more). Answers how many staging folders went.
int sweep_staging_folders(const std::filesystem::path& cache_dir);

}  // namespace corvella::core
