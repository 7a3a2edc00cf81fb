/*
 * Implements the capped reads and the rename-based writes of state_files.h. Every write takes a
 * PathWriteLock on its target so that writers in this process queue, then stages the bytes in a
 * TempFile, flushes it and moves it over the target. Reads open without blocking, refuse anything
 * but a regular file, and read in chunks up to a cap. Inside, failures travel as errno values and
 * become text only at the public functions, through with_text or os_error_text. Oversized state
 * files are renamed aside by a rename that never replaces.
 */
#include "base/state_files.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/temp_files.h"
#include "base/text_rules.h"
#include "base/unique_fd.h"
#include "base/unix_time.h"

namespace corvella::core {
namespace fs = std::filesystem;
namespace {

std::string os_error_text(int error_number) { return std::strerror(error_number); }

// One mutex per target path that some thread is writing right now. Entries are dropped when
// their last user leaves, so the map stays as small as the number of concurrent writes. The
// registry is never destroyed: detached threads may still write while the process exits.
class PathWriteLock {
 public:
  // The entry is found or made under the registry mutex, but its own mutex is locked only after
  // that is released, so a wait on one path never holds up writers of others. users counts waiters
  // as well as the holder, so the entry cannot be erased under someone waiting.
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
  // Unlock first, then drop the count under the registry mutex; the last one out erases the entry.
  // std::map keeps other entries' iterators valid meanwhile, which is why entry_ can be held
  // across the wait.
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

  // Keys are absolute and lexically normal, so "a/./b" and "a/b" share one lock. Links are not
  // followed here, and when absolute() fails the path given is used.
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

// Writes the bytes to a temporary file of their own in `folder` and renames it over `target`.
Status<int> replace_from(const fs::path& folder, const fs::path& target, std::string_view bytes,
                         std::optional<mode_t> mode) {
  // The temporary file is named after the target's file name. An errno from creating, writing or
  // syncing ends the write before any rename.
  CORVELLA_TRY(temp, TempFile::create(folder, target.filename().native(), mode));
  CORVELLA_TRY_STATUS(temp.write_and_sync(bytes));
  return temp.move_to(target);
}

Status<std::string> with_text(Status<int> status) {
  if (!status) return err(os_error_text(status.error()));
  return ok();
}

bool has_file_name(const fs::path& path) {
  const fs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

// Follows the chain of symbolic links that `path` starts, like open() would.
Result<fs::path, std::string> resolve_links(fs::path path) {
  // A path that does not exist is no link and comes back as it is, so a new file can still be
  // written. A relative link is joined to the folder holding the link. Chains of up to 40 links
  // resolve; a 41st gives ELOOP, as does a link to itself.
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

constexpr std::size_t kCopyChunkBytes = 1 << 18;

// Copies the rest of `from` into the temporary file and flushes it to disk.
Status<int> copy_into(int from, TempFile& to) {
  std::vector<char> chunk(kCopyChunkBytes);
  for (;;) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return err(errno);
    }
    if (got == 0) return to.sync();
    CORVELLA_TRY_STATUS(to.write(std::string_view(chunk.data(), static_cast<std::size_t>(got))));
  }
}

ReadError read_error(ReadFailure kind, std::string message) { return {kind, std::move(message)}; }

// O_NONBLOCK keeps open() from waiting on a FIFO; such files are refused right after.
Result<UniqueFd, ReadError> open_for_reading(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    const int error_number = errno;
    const auto kind = error_number == ENOENT ? ReadFailure::NotFound : ReadFailure::Io;
    return err(read_error(kind, os_error_text(error_number)));
  }
  return fd;
}

// The file's size; a file that is not a regular file is refused.
Result<std::uintmax_t, ReadError> regular_file_size(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return err(read_error(ReadFailure::Io, os_error_text(errno)));
  // The check runs on the open descriptor, so the file judged is the one read. Directories,
  // devices and FIFOs are refused.
  if (!S_ISREG(info.st_mode)) return err(read_error(ReadFailure::NotRegular, "not a regular file"));
  return static_cast<std::uintmax_t>(info.st_size);
}

// Reads into `content` until the end of the file or until it holds max_bytes; answers whether
// the end of the file was reached.
Result<bool, ReadError> read_into(int fd, std::size_t max_bytes, std::string& content) {
  char chunk[16384];
  while (content.size() < max_bytes) {
    // Each read asks for at most what is left below max_bytes, so content never grows past it.
    // Example: max_bytes 20000 reads up to 16384, then up to the rest. A max_bytes of 0 reads
    // nothing and answers false.
    const std::size_t wanted = std::min(sizeof chunk, max_bytes - content.size());
    const ssize_t got = ::read(fd, chunk, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return err(read_error(ReadFailure::Io, os_error_text(errno)));
    }
    if (got == 0) return true;
    content.append(chunk, static_cast<std::size_t>(got));
  }
  return false;
}

// Reads until end of file, refusing content beyond max_bytes even if the file grew after
// its size was checked.
Result<std::string, ReadError> read_to_end(int fd, std::size_t max_bytes) {
  std::string content;
  CORVELLA_TRY(ended, read_into(fd, max_bytes, content));
  if (ended) return content;
  // Filling max_bytes exactly proves no end, so one probe byte decides. Example: with a cap of 10
  // and a file grown to 11 bytes, 10 are read, the probe gets a byte, and the result is TooLarge.
  // At exactly 10 bytes the probe meets the end and the 10 bytes come back.
  std::string beyond;
  CORVELLA_TRY(nothing_beyond, read_into(fd, 1, beyond));
  if (!nothing_beyond) return err(read_error(ReadFailure::TooLarge, "file too large"));
  return content;
}

}  // namespace

void sync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)::fsync(fd.get());
}

Status<std::string> write_state_file(const fs::path& target, std::string_view bytes,
                                     std::optional<mode_t> mode) {
  if (!has_file_name(target)) return err(std::string("not a file path"));
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return err(ec.message());
  }
  PathWriteLock one_writer(target);
  return with_text(replace_from(target.parent_path(), target, bytes, mode));
}

Status<std::string> write_atomically(const fs::path& target, std::string_view bytes) {
  // The lock is keyed on the resolved path, so writers that reach one file through different links
  // take turns.
  CORVELLA_TRY(final_path, resolve_links(target));
  if (!has_file_name(final_path)) return err(std::string("not a file path"));
  PathWriteLock one_writer(final_path);
  std::optional<mode_t> old_mode;
  struct stat info {};
  // All twelve permission bits carry over, set-id and sticky included. With no old file the mode
  // stays empty, and the new file gets 0666 less the file-creation mask.
  if (::stat(final_path.c_str(), &info) == 0) old_mode = info.st_mode & 07777;
  return with_text(replace_from(final_path.parent_path(), final_path, bytes, old_mode));
}

Status<std::string> write_staged(const fs::path& target, std::string_view bytes, mode_t mode,
                                 std::span<const fs::path> staging) {
  if (!has_file_name(target)) return err(std::string("not a file path"));
  if (staging.empty()) return err(std::string("no staging folder"));
  PathWriteLock one_writer(target);
  // Folders are tried in order, and one where no temporary file can be made is passed over. Once a
  // temporary file is made, a failed write ends the call. A failed rename moves on only for EXDEV
  // (a folder on another file system); any other error ends the loop with its text.
  int last_error = 0;
  for (const fs::path& folder : staging) {
    auto temp = TempFile::create(folder, target.filename().native(), mode);
    if (!temp) {
      last_error = temp.error();
      continue;
    }
    CORVELLA_TRY_STATUS(with_text(temp->write_and_sync(bytes)));
    auto moved = temp->move_to(target);
    if (moved) return ok();
    last_error = moved.error();
    if (last_error != EXDEV) break;
  }
  return err(os_error_text(last_error));
}

Status<std::string> copy_file_replacing(const fs::path& source, const fs::path& target,
                                        mode_t mode) {
  CORVELLA_TRY(final_path, resolve_links(target));
  if (!has_file_name(final_path)) return err(std::string("not a file path"));
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from.valid()) return err(os_error_text(errno));
  PathWriteLock one_writer(final_path);
  // Copies run to gigabytes: one cut short must leave nothing beside the person's file.
  auto temp =
      TempFile::create_unnamed(final_path.parent_path(), final_path.filename().native(), mode);
  if (!temp) return err(os_error_text(temp.error()));
  CORVELLA_TRY_STATUS(with_text(copy_into(from.get(), *temp)));
  CORVELLA_TRY_STATUS(with_text(temp->move_to(final_path)));
  // Flushing the folder makes the new name itself last through a power cut.
  sync_folder(final_path.parent_path());
  return ok();
}

Result<std::string, ReadError> read_file_capped(const fs::path& path, std::size_t max_bytes) {
  CORVELLA_TRY(fd, open_for_reading(path));
  CORVELLA_TRY(size, regular_file_size(fd.get()));
  // The size from fstat refuses an oversized file before one byte is read, and read_to_end still
  // catches growth after this check. Example: with a cap of 100, a file of 150 bytes is TooLarge
  // here.
  if (size > max_bytes) return err(read_error(ReadFailure::TooLarge, "file too large"));
  return read_to_end(fd.get(), max_bytes);
}

Result<std::string, ReadError> read_file_start(const fs::path& path, std::size_t max_bytes) {
  CORVELLA_TRY(fd, open_for_reading(path));
  // Only the regular-file check matters here. A longer file is cut at max_bytes, so its size and
  // read_into's end-of-file answer are dropped.
  CORVELLA_TRY_STATUS(regular_file_size(fd.get()));
  std::string content;
  CORVELLA_TRY_STATUS(read_into(fd.get(), max_bytes, content));
  return content;
}

Result<std::string, ReadError> read_utf8_file_capped(const fs::path& path, std::size_t max_bytes) {
  auto content = read_file_capped(path, max_bytes);
  if (content && !is_valid_utf8(*content)) {
    return err(read_error(ReadFailure::NotUtf8, "stream did not contain valid UTF-8"));
  }
  return content;
}

namespace {

constexpr int kAsideNameTries = 100;

// Renames without replacing: a file system without that kind of rename gets a new link to the
// file and then loses the old one, which replaces nothing either.
int rename_keeping_target(const fs::path& from, const fs::path& to) {
  // RENAME_NOREPLACE fails with EEXIST on a taken name. EINVAL or ENOSYS mean the flag or the call
  // is not supported; link() also fails with EEXIST on a taken name, so the fallback keeps that
  // rule. A failed unlink leaves the file under both names and answers its errno.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) return errno;
  return 0;
}

std::string notice_for(const fs::path& path, std::size_t max_bytes,
                       const Result<fs::path, std::string>& aside) {
  // Example: "/s/a.json is larger than 1024 bytes: kept aside as /s/a.json.too-large-5; starting
  // empty", or "... and could not be kept aside (<error>); starting empty".
  std::string notice = path.string() + " is larger than " + std::to_string(max_bytes) + " bytes";
  notice += aside ? ": kept aside as " + aside.value().string()
                  : " and could not be kept aside (" + aside.error() + ")";
  return notice + "; starting empty";
}

}  // namespace

Result<fs::path, std::string> keep_oversized_aside(const fs::path& path,
                                                   std::uint64_t unix_seconds) {
  const std::string stem = path.filename().string() + ".too-large-" + std::to_string(unix_seconds);
  int error_number = EEXIST;
  // Only EEXIST leads to another name; any other error stops at once. After 100 taken names the
  // EEXIST text is answered. Example: if stem is taken, the second try is stem-2, then stem-3.
  for (int attempt = 1; attempt <= kAsideNameTries && error_number == EEXIST; ++attempt) {
    const fs::path aside =
        path.parent_path() / (attempt == 1 ? stem : stem + "-" + std::to_string(attempt));
    error_number = rename_keeping_target(path, aside);
    if (error_number == 0) {
      sync_folder(path.parent_path());
      return aside;
    }
  }
  return err(os_error_text(error_number));
}

StateFileRead read_state_file(const fs::path& path, std::size_t max_bytes,
                              std::uint64_t unix_seconds) {
  auto text = read_utf8_file_capped(path, max_bytes);
  if (text) return {std::move(text).value(), std::nullopt};
  // Every failure but TooLarge, a missing file included, gives neither text nor notice. Only an
  // oversized file is moved aside.
  if (text.error().kind != ReadFailure::TooLarge) return {};
  return {std::nullopt, notice_for(path, max_bytes, keep_oversized_aside(path, unix_seconds))};
}

StateFileRead read_state_file(const fs::path& path, std::size_t max_bytes) {
  return read_state_file(path, max_bytes, unix_time_ms() / 1000);
}

}  // namespace corvella::core
