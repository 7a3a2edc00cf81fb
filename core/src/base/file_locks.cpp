/*
 * Wraps flock and stat: try_lock takes an exclusive lock without blocking, and still_named matches
 * the descriptor's device and inode against those of the unfollowed path.
 */
#include "base/file_locks.h"

#include <sys/file.h>
#include <sys/stat.h>

namespace corvella::core {

bool try_lock(const UniqueFd& fd) {
  return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

bool still_named(const UniqueFd& fd, const std::filesystem::path& path) {
  struct stat held {};
  struct stat named {};
  return fd.valid() && ::fstat(fd.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace corvella::core
