// A file descriptor that is closed when its owner goes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace corvella::core {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now so that a failing close (e.g. a delayed write error) can be reported.
  int close_checked() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// True while `path` itself (not a link) is the file open on `fd`: another process may remove or
// replace the name after the open, and a lock taken on the descriptor then guards nothing.
inline bool still_named(const UniqueFd& fd, const std::filesystem::path& path) {
  struct stat held {};
  struct stat named {};
  return fd.valid() && ::fstat(fd.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace corvella::core
