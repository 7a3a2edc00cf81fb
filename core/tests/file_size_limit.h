// Makes a write fail the way a full disk does, also for a test that runs as root: while a
// FileSizeLimit lives, no write of this process makes a regular file longer than the limit, and
// such a write fails with EFBIG ("File too large").
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace corvella::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The signal would end the process; ignored, the write reports the error instead.
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  struct rlimit saved_ {};
  sighandler_t previous_ = SIG_DFL;
};

}  // namespace corvella::testing
