#include "windows/download_staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/file_locks.h"
#include "base/text_rules.h"

namespace corvella::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLockSuffix = ".lock";
// Held shared while a folder and its lock are made, exclusively while a start looks for
// folders to remove: a sweep never sees a folder whose lock is not taken yet.
constexpr std::string_view kSweepLockName = "sweep.lock";

// Each byte that starts no valid UTF-8 sequence becomes U+FFFD.
std::string with_bytes_replaced(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 1;
    while (length <= 4 && at + length <= text.size() && !is_valid_utf8(text.substr(at, length)))
      ++length;
    if (length <= 4 && at + length <= text.size()) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out.append("\xEF\xBF\xBD");
      ++at;
    }
  }
  return out;
}

// Whether the free space above the margin holds the room the other downloads hold and, beyond
// it, the bytes one more download may write before the shell sees them.
bool holds_room_in_flight(std::uint64_t free_bytes, std::uint64_t held_for_others) {
  if (free_bytes < kStagingFreeMarginBytes) return false;
  const std::uint64_t room = free_bytes - kStagingFreeMarginBytes;
  return room >= held_for_others && room - held_for_others >= kStagingInFlightBytes;
}

}  // namespace

std::string staged_file_name(std::string_view proposed) {
  const std::string text = with_bytes_replaced(proposed);
  const std::size_t cut = text.find_last_of("/\\");
  std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::uint64_t staging_byte_cap(std::uint64_t free_bytes, std::uint64_t reserved) {
  if (free_bytes <= kStagingFreeMarginBytes) return 0;
  const std::uint64_t room = free_bytes - kStagingFreeMarginBytes;
  if (room <= reserved) return 0;
  return std::min(room - reserved, kStagingCeilingBytes);
}

std::uint64_t room_held_by(std::uint64_t received, std::uint64_t expected) {
  return expected > received ? expected - received : kStagingInFlightBytes;
}

bool may_begin_staging(std::uint64_t expected, std::uint64_t free_bytes, std::uint64_t reserved) {
  if (expected == 0) return holds_room_in_flight(free_bytes, reserved);
  return !exceeds_staging_cap(0, expected, staging_byte_cap(free_bytes, reserved));
}

bool within_announced_length(std::uint64_t received, std::uint64_t expected) {
  return expected > 0 && received <= expected;
}

bool may_stage_on(std::uint64_t received, std::uint64_t expected, std::uint64_t free_bytes,
                  std::uint64_t held_for_others) {
  if (within_announced_length(received, expected)) return true;
  return holds_room_in_flight(free_bytes, held_for_others);
}

bool exceeds_staging_cap(std::uint64_t received, std::uint64_t expected, std::uint64_t cap) {
  return received > cap || expected > cap;
}

std::optional<std::uint64_t> free_bytes_at(const fs::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  return std::uint64_t{info.f_bavail} * info.f_frsize;
}

namespace {

fs::path lock_path_of(const fs::path& folder) {
  fs::path lock = folder;
  lock += kLockSuffix;
  return lock;
}

// "<digits>-<digits>", the name of a staging folder.
bool is_staging_name(std::string_view name) {
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return false;
  auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), is_ascii_digit);
  };
  return digits(name.substr(0, dash)) && digits(name.substr(dash + 1));
}

UniqueFd open_lock_file(const fs::path& path, int create_flags) {
  return UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | create_flags, 0600));
}

// The lock of one candidate name, taken; nothing when another process holds it or the name is
// in use.
std::optional<StagingFolder> take_name(const fs::path& folder) {
  const fs::path lock_path = lock_path_of(folder);
  bool created = true;
  UniqueFd lock = open_lock_file(lock_path, O_CREAT | O_EXCL);
  if (!lock.valid() && errno == EEXIST) {
    created = false;
    lock = open_lock_file(lock_path, 0);
  }
  // A sweep may have unlinked the lock file between the open and the lock.
  if (!try_lock(lock) || !still_named(lock, lock_path)) return std::nullopt;
  if (::mkdir(folder.c_str(), 0700) != 0) {
    // A folder left by an earlier run keeps its lock file for the sweep.
    if (created) ::unlink(lock_path.c_str());
    return std::nullopt;
  }
  return StagingFolder(folder, std::move(lock));
}

UniqueFd hold_sweep_lock(const fs::path& downloads, int operation) {
  UniqueFd fd = open_lock_file(downloads / kSweepLockName, O_CREAT);
  if (!fd.valid()) return fd;
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EINTR) return UniqueFd(-1);
  }
  return fd;
}

struct Claimed {
  fs::path folder;  // empty for a lock file without its folder
  fs::path lock_path;
  UniqueFd lock;
};

// Takes the locks nobody holds, under the sweep lock, so that what is taken can be removed after.
std::vector<Claimed> claim_unowned(const fs::path& downloads) {
  std::vector<Claimed> claimed;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(downloads, error)) {
    const std::string name = entry.path().filename().string();
    const bool lock_file = name.ends_with(kLockSuffix);
    const std::string folder_name =
        lock_file ? name.substr(0, name.size() - kLockSuffix.size()) : name;
    if (!is_staging_name(folder_name)) continue;
    const fs::path folder = downloads / folder_name;
    std::error_code ignored;
    const bool folder_there = fs::is_directory(fs::symlink_status(folder, ignored));
    // A folder is looked at through its lock file; a lock file alone when it has no folder.
    if (lock_file == folder_there) continue;
    const fs::path lock_path = lock_path_of(folder);
    UniqueFd lock = open_lock_file(lock_path, 0);
    if (!try_lock(lock)) continue;
    claimed.push_back({lock_file ? fs::path() : folder, lock_path, std::move(lock)});
  }
  return claimed;
}

}  // namespace

StagingFolder::StagingFolder(fs::path folder, UniqueFd lock)
    : folder_(std::move(folder)), lock_(std::move(lock)) {}

void StagingFolder::remove() && {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  ::unlink(lock_path_of(folder_).c_str());
  lock_ = UniqueFd(-1);
}

void StagingFolder::remove_all_but(const fs::path& kept) && {
  if (folder_.empty()) return;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    std::error_code ignored;
    if (entry.path().filename() != kept.filename()) fs::remove_all(entry.path(), ignored);
  }
  ::unlink(lock_path_of(folder_).c_str());
  lock_ = UniqueFd(-1);
}

std::optional<StagingFolder> make_staging_folder(const fs::path& cache_dir, pid_t pid) {
  const auto downloads = cache_dir / "downloads";
  std::error_code error;
  fs::create_directories(downloads, error);
  if (error) return std::nullopt;
  // create_directories keeps the umask's mode; the folder holds other people's files-to-be.
  fs::permissions(downloads, fs::perms::owner_all, error);
  if (error) return std::nullopt;
  const UniqueFd making = hold_sweep_lock(downloads, LOCK_SH);
  if (!making.valid()) return std::nullopt;
  for (int n = 0; n < kMaxStagingFolders; ++n) {
    auto taken = take_name(downloads / (std::to_string(pid) + "-" + std::to_string(n)));
    if (taken) return taken;
  }
  return std::nullopt;
}

int sweep_staging_folders(const fs::path& cache_dir) {
  const auto downloads = cache_dir / "downloads";
  std::error_code error;
  if (!fs::is_directory(downloads, error)) return 0;
  std::vector<Claimed> claimed;
  {
    const UniqueFd sweeping = hold_sweep_lock(downloads, LOCK_EX);
    if (!sweeping.valid()) return 0;
    claimed = claim_unowned(downloads);
  }
  int removed = 0;
  for (auto& entry : claimed) {
    if (!entry.folder.empty()) {
      StagingFolder(entry.folder, std::move(entry.lock)).remove();
      ++removed;
    } else {
      ::unlink(entry.lock_path.c_str());
    }
  }
  return removed;
}

}  // namespace corvella::core
