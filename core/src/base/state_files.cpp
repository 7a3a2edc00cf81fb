#include "base/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/text_rules.h"

#include "base/unique_fd.h"

namespace corvella::core {
namespace fs = std::filesystem;
namespace {

std::string os_error_text(int error_number) { return std::strerror(error_number); }

// One mutex per target path that some thread is writing right now. Entries are dropped when
// their last user leaves, so the map stays as small as the number of concurrent writes. The
// registry is never destroyed: detached threads may still write while the process exits.
class PathWriteLock {
 public:
  explicit PathWriteLock(const fs::path& target) {
    {
      std::lock_guard<std::mutex> guard(registry_mutex());
      entry_ = registry().try_emplace(lock_key(target)).first;
      ++entry_->second.users;
    }
    entry_->second.mutex.lock();
  }
  PathWriteLock(const PathWriteLock&) = delete;
  PathWriteLock& operator=(const PathWriteLock&) = delete;
  ~PathWriteLock() {
    entry_->second.mutex.unlock();
    std::lock_guard<std::mutex> guard(registry_mutex());
    if (--entry_->second.users == 0) registry().erase(entry_);
  }

 private:
  struct Entry {
    std::mutex mutex;
    std::size_t users = 0;
  };
  using Registry = std::map<std::string, Entry>;

  static std::string lock_key(const fs::path& target) {
    std::error_code ec;
    fs::path absolute = fs::absolute(target, ec);
    return (ec ? target : absolute).lexically_normal().string();
  }
  static std::mutex& registry_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
  }
  static Registry& registry() {
    static auto* map = new Registry;
    return *map;
  }

  Registry::iterator entry_;
};

Status<std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return err(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ok();
}

Status<std::string> sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return err(os_error_text(errno));
  }
  return ok();
}

// Creates (or, without `exclusive`, truncates) the file, writes the bytes and flushes them to
// disk, so that a rename that follows never makes an empty or cut file visible after a crash.
// `mode`, when given, replaces the permission bits that creation chose.
Status<std::string> write_whole_file(const fs::path& path, std::string_view bytes,
                                     std::optional<mode_t> mode, bool exclusive = false) {
  const int create = exclusive ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | create | O_CLOEXEC, 0666));
  if (!fd.valid()) return err(os_error_text(errno));
  if (mode && ::fchmod(fd.get(), *mode) != 0) return err(os_error_text(errno));
  CORVELLA_TRY_STATUS(write_all(fd.get(), bytes));
  CORVELLA_TRY_STATUS(sync_file(fd.get()));
  if (fd.close_checked() != 0) return err(os_error_text(errno));
  return ok();
}

Status<std::string> rename_over(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return err(os_error_text(errno));
  return ok();
}

bool has_file_name(const fs::path& path) {
  const fs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

// Follows the chain of symbolic links that `path` starts, like open() would.
Result<fs::path, std::string> resolve_links(fs::path path) {
  constexpr int kMaxLinks = 40;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path link = fs::read_symlink(path, ec);
    if (ec) return err(ec.message());
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return err(os_error_text(ELOOP));
}

// Room for the marks of a partial copy's name within the file system's 255 bytes.
constexpr std::size_t kMaxPartialNameBytes = 200;
constexpr std::size_t kCopyChunkBytes = 1 << 18;

std::string partial_copy_template(const fs::path& final_path) {
  std::string name = final_path.filename().string();
  if (name.size() > kMaxPartialNameBytes) name.resize(kMaxPartialNameBytes);
  return (final_path.parent_path() / ("." + name + ".partial-XXXXXX")).string();
}

Status<std::string> copy_stream(int from, int to) {
  std::vector<char> chunk(kCopyChunkBytes);
  for (;;) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return err(os_error_text(errno));
    }
    if (got == 0) return ok();
    CORVELLA_TRY_STATUS(
        write_all(to, std::string_view(chunk.data(), static_cast<std::size_t>(got))));
  }
}

// Makes a rename in the folder last through a power cut; a folder that cannot be flushed is no
// reason to fail a copy that is already in place.
void sync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)::fsync(fd.get());
}

// The copy into the open temporary file, flushed, then renamed over the target.
Status<std::string> finish_partial_copy(int from, UniqueFd to, mode_t mode, const std::string& temp,
                                        const fs::path& final_path) {
  if (::fchmod(to.get(), mode) != 0) return err(os_error_text(errno));
  CORVELLA_TRY_STATUS(copy_stream(from, to.get()));
  CORVELLA_TRY_STATUS(sync_file(to.get()));
  if (to.close_checked() != 0) return err(os_error_text(errno));
  CORVELLA_TRY_STATUS(rename_over(temp, final_path));
  sync_folder(final_path.parent_path());
  return ok();
}

ReadError read_error(ReadFailure kind, std::string message) { return {kind, std::move(message)}; }

Status<ReadError> check_openable(int fd, std::size_t max_bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return err(read_error(ReadFailure::Io, os_error_text(errno)));
  if (!S_ISREG(info.st_mode)) return err(read_error(ReadFailure::NotRegular, "not a regular file"));
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    return err(read_error(ReadFailure::TooLarge, "file too large"));
  }
  return ok();
}

// Reads until end of file, refusing content beyond max_bytes even if the file grew after
// its size was checked.
Result<std::string, ReadError> read_to_end(int fd, std::size_t max_bytes) {
  std::string content;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return err(read_error(ReadFailure::Io, os_error_text(errno)));
    }
    if (got == 0) return content;
    if (static_cast<std::size_t>(got) > max_bytes - content.size()) {
      return err(read_error(ReadFailure::TooLarge, "file too large"));
    }
    content.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::optional<fs::path> state_temp_path(const fs::path& target) {
  if (!has_file_name(target)) return std::nullopt;
  fs::path temp = target;
  temp.replace_extension("tmp");
  return temp;
}

std::optional<fs::path> writer_temp_path(const fs::path& target) {
  if (!has_file_name(target)) return std::nullopt;
  static std::atomic<std::uint64_t> writes{0};
  fs::path temp = target;
  temp.replace_extension(std::to_string(::getpid()) + "-" + std::to_string(++writes) + ".tmp");
  return temp;
}

Status<std::string> replace_through(const fs::path& temp, const fs::path& target,
                                    std::string_view bytes, bool exclusive) {
  auto written = write_whole_file(temp, bytes, std::nullopt, exclusive);
  if (written) written = rename_over(temp, target);
  return written;
}

Status<std::string> write_state_file(const fs::path& target, std::string_view bytes) {
  auto temp = writer_temp_path(target);
  if (!temp) return err(std::string("not a file path"));
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return err(ec.message());
  }
  PathWriteLock one_writer(target);
  auto written = replace_through(*temp, target, bytes, /*exclusive=*/true);
  if (!written) ::unlink(temp->c_str());
  return written;
}

Status<std::string> write_atomically(const fs::path& target, std::string_view bytes) {
  CORVELLA_TRY(final_path, resolve_links(target));
  if (!has_file_name(final_path)) return err(std::string("not a file path"));
  fs::path temp = final_path;
  temp += ".corvella";

  PathWriteLock one_writer(final_path);
  std::optional<mode_t> old_mode;
  struct stat info {};
  if (::stat(final_path.c_str(), &info) == 0) old_mode = info.st_mode & 07777;
  auto written = write_whole_file(temp, bytes, old_mode);
  if (written) written = rename_over(temp, final_path);
  if (!written) ::unlink(temp.c_str());
  return written;
}

Status<std::string> copy_file_replacing(const fs::path& source, const fs::path& target,
                                        mode_t mode) {
  CORVELLA_TRY(final_path, resolve_links(target));
  if (!has_file_name(final_path)) return err(std::string("not a file path"));
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from.valid()) return err(os_error_text(errno));
  std::string temp = partial_copy_template(final_path);
  UniqueFd to(::mkostemp(temp.data(), O_CLOEXEC));
  if (!to.valid()) return err(os_error_text(errno));
  auto copied = finish_partial_copy(from.get(), std::move(to), mode, temp, final_path);
  if (!copied) ::unlink(temp.c_str());
  return copied;
}

Result<std::string, ReadError> read_file_capped(const fs::path& path, std::size_t max_bytes) {
  // O_NONBLOCK keeps open() from waiting on a FIFO; such files are refused right after.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    const int error_number = errno;
    const auto kind = error_number == ENOENT ? ReadFailure::NotFound : ReadFailure::Io;
    return err(read_error(kind, os_error_text(error_number)));
  }
  CORVELLA_TRY_STATUS(check_openable(fd.get(), max_bytes));
  return read_to_end(fd.get(), max_bytes);
}

Result<std::string, ReadError> read_utf8_file_capped(const fs::path& path, std::size_t max_bytes) {
  auto content = read_file_capped(path, max_bytes);
  if (content && !is_valid_utf8(*content)) {
    return err(read_error(ReadFailure::NotUtf8, "stream did not contain valid UTF-8"));
  }
  return content;
}

}  // namespace corvella::core
