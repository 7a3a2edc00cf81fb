#include "base/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>
#include <vector>

#include "base/ascii.h"

namespace corvella::core {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kMarker = ".corvella-";
constexpr std::string_view kExtension = ".tmp";
// The longest file name the system takes.
constexpr std::size_t kMaxNameBytes = NAME_MAX;
constexpr std::size_t kMaxNumberDigits = 20;
// Names that exist already are skipped, never reused; they can only be left by an ended process
// that had this process's id, so a handful of tries always finds a free one.
constexpr int kCreateAttempts = 16;

// Only what a writer writes: digits without a sign, no more of them than a 64-bit count has.
std::optional<std::uint64_t> number_of(std::string_view digits) {
  if (digits.starts_with('+') || digits.size() > kMaxNumberDigits) return std::nullopt;
  return parse_unsigned_decimal(digits);
}

std::optional<pid_t> pid_of(std::string_view digits) {
  auto value = number_of(digits);
  if (!value || *value == 0 || *value > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
  return static_cast<pid_t>(*value);
}

// The name without ".tmp" and without its last "-" and number: the part that names the writer.
std::optional<std::string_view> writer_part(std::string_view name) {
  if (!name.ends_with(kExtension)) return std::nullopt;
  name.remove_suffix(kExtension.size());
  const auto dash = name.rfind('-');
  if (dash == std::string_view::npos || !number_of(name.substr(dash + 1))) return std::nullopt;
  return name.substr(0, dash);
}

// "<target>.corvella-<pid>-<n>.tmp"
std::optional<pid_t> current_form_writer(std::string_view name) {
  auto part = writer_part(name);
  if (!part) return std::nullopt;
  const auto marker = part->rfind(kMarker);
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  return pid_of(part->substr(marker + kMarker.size()));
}

// "<stem>.<pid>-<n>.tmp"
std::optional<pid_t> earlier_form_writer(std::string_view name, std::string_view stem_prefix) {
  auto part = writer_part(name);
  if (!part) return std::nullopt;
  const auto dot = part->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (!part->substr(0, dot).starts_with(stem_prefix)) return std::nullopt;
  return pid_of(part->substr(dot + 1));
}

// Removes the file when no process holds its lock, and only while the name still stands for
// the file that was opened.
bool remove_if_unlocked(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino)
    return false;
  return ::unlink(path.c_str()) == 0;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().native());
  return names;
}

}  // namespace

bool process_has_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::string writer_temp_name(std::string_view target_name) {
  static std::atomic<std::uint64_t> writes{0};
  const std::string suffix = std::string(kMarker) + std::to_string(::getpid()) + "-" +
                             std::to_string(++writes) + std::string(kExtension);
  const std::size_t room = kMaxNameBytes - suffix.size();
  return std::string(target_name.substr(0, std::min(target_name.size(), room))) + suffix;
}

std::optional<pid_t> temp_file_writer(std::string_view name, const TempSweep& sweep) {
  if (auto pid = current_form_writer(name)) return pid;
  if (sweep.earlier_stem_prefix) return earlier_form_writer(name, *sweep.earlier_stem_prefix);
  return std::nullopt;
}

std::size_t remove_stale_temp_files(const fs::path& folder, const TempSweep& sweep) {
  std::size_t removed = 0;
  for (const auto& name : names_in(folder)) {
    const auto pid = temp_file_writer(name, sweep);
    if (!pid || *pid == ::getpid() || !process_has_ended(*pid)) continue;
    if (remove_if_unlocked(folder / name)) ++removed;
  }
  return removed;
}

TempFile::TempFile(UniqueFd fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), moved_(other.moved_) {}

TempFile::~TempFile() {
  if (fd_.valid() && !moved_) ::unlink(path_.c_str());
}

Result<TempFile, int> TempFile::create(const fs::path& folder, std::string_view target_name,
                                       std::optional<mode_t> mode) {
  if (target_name.empty()) return err(EINVAL);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    fs::path path = folder / writer_temp_name(target_name);
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return err(errno);
    }
    TempFile file(std::move(fd), std::move(path));
    // Nobody else locks a file this new while its writer lives, so this never waits.
    (void)::flock(file.fd_.get(), LOCK_EX | LOCK_NB);
    if (mode && ::fchmod(file.fd_.get(), *mode) != 0) return err(errno);
    return file;
  }
  return err(EEXIST);
}

Status<int> TempFile::write_and_sync(std::string_view bytes) {
  CORVELLA_TRY_STATUS(write(bytes));
  return sync();
}

Status<int> TempFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return err(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ok();
}

Status<int> TempFile::sync() {
  while (::fsync(fd_.get()) != 0) {
    if (errno != EINTR) return err(errno);
  }
  return ok();
}

Status<int> TempFile::move_to(const fs::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return err(errno);
  moved_ = true;
  return ok();
}

}  // namespace corvella::core
