#include "base/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "base/file_locks.h"
#include "base/state_files.h"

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
  return process_id_of(part->substr(marker + kMarker.size()));
}

// "<stem>.<pid>-<n>.tmp"
std::optional<pid_t> earlier_form_writer(std::string_view name, std::string_view stem_prefix) {
  auto part = writer_part(name);
  if (!part) return std::nullopt;
  const auto dot = part->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (!part->substr(0, dot).starts_with(stem_prefix)) return std::nullopt;
  return process_id_of(part->substr(dot + 1));
}

// Removes the file when no process holds its lock, and only while the name still stands for
// the file that was opened.
bool remove_if_unlocked(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  if (!try_lock(fd) || !still_named(fd, path)) return false;
  return ::unlink(path.c_str()) == 0;
}

// A temporary file's name with the next number of this process, and that number.
struct NextName {
  std::string name;
  std::uint64_t number = 0;
};

NextName next_temp_name(std::string_view target_name) {
  static std::atomic<std::uint64_t> writes{0};
  const std::uint64_t number = ++writes;
  const std::string suffix = std::string(kMarker) + std::to_string(::getpid()) + "-" +
                             std::to_string(number) + std::string(kExtension);
  const std::size_t room = kMaxNameBytes - suffix.size();
  return {std::string(target_name.substr(0, std::min(target_name.size(), room))) + suffix, number};
}

// Where this process notes its named temporary files; nothing while it notes none.
class NotesFolder {
 public:
  static std::optional<fs::path> get() {
    std::lock_guard<std::mutex> guard(mutex());
    return slot();
  }
  static void set(std::optional<fs::path> folder) {
    std::lock_guard<std::mutex> guard(mutex());
    slot() = std::move(folder);
  }

 private:
  // Never destroyed: detached threads may still write while the process exits.
  static std::mutex& mutex() {
    static auto* lock = new std::mutex;
    return *lock;
  }
  static std::optional<fs::path>& slot() {
    static auto* folder = new std::optional<fs::path>;
    return *folder;
  }
};

std::string note_name(pid_t pid, std::uint64_t number) {
  return std::to_string(pid) + "-" + std::to_string(number);
}

// The writer of a note "<pid>-<n>" and the ending its temporary file's name has, "-<n>.tmp".
struct NoteOwner {
  pid_t pid = 0;
  std::string temp_name_end;
};

std::optional<NoteOwner> note_owner(std::string_view name) {
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto pid = process_id_of(name.substr(0, dash));
  if (!pid || !number_of(name.substr(dash + 1))) return std::nullopt;
  return NoteOwner{*pid, std::string(name.substr(dash)) + std::string(kExtension)};
}

// The temporary file a note names, when it is one that the note's writer named.
std::optional<fs::path> noted_file(const fs::path& note, const NoteOwner& owner) {
  auto text = read_file_capped(note, PATH_MAX);
  if (!text) return std::nullopt;
  fs::path path(std::move(text).value());
  const std::string name = path.filename().native();
  if (!path.is_absolute() || !name.ends_with(owner.temp_name_end) ||
      temp_file_writer(name) != owner.pid)
    return std::nullopt;
  return path;
}

// Whether the note can go: its file is gone now, or it names nothing that is a temporary file.
bool clear_noted(const fs::path& note, const NoteOwner& owner, std::size_t& removed) {
  const auto file = noted_file(note, owner);
  if (!file) return true;
  struct stat info {};
  if (::lstat(file->c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISREG(info.st_mode)) return true;
  if (!remove_if_unlocked(*file)) return false;
  ++removed;
  return true;
}

bool can_name_unnamed_files() {
  // Naming an unnamed file without privileges goes through its descriptor's entry in /proc.
  static const bool proc_there = ::access("/proc/self/fd", X_OK) == 0;
  return proc_there;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().native());
  return names;
}

}  // namespace

std::optional<pid_t> process_id_of(std::string_view digits) {
  auto value = number_of(digits);
  if (!value || *value == 0 || *value > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
  return static_cast<pid_t>(*value);
}

bool process_has_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::string writer_temp_name(std::string_view target_name) {
  return next_temp_name(target_name).name;
}

std::optional<pid_t> temp_file_writer(std::string_view name, const TempSweep& sweep) {
  if (sweep.target_prefix && !name.starts_with(*sweep.target_prefix)) return std::nullopt;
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

void note_temp_files_in(std::optional<fs::path> folder) {
  if (folder) {
    std::error_code error;
    fs::create_directories(*folder, error);
    fs::permissions(*folder, fs::perms::owner_all, error);
  }
  NotesFolder::set(std::move(folder));
}

std::size_t remove_noted_temp_files(const fs::path& folder) {
  std::size_t removed = 0;
  for (const auto& name : names_in(folder)) {
    const auto owner = note_owner(name);
    if (!owner || owner->pid == ::getpid() || !process_has_ended(owner->pid)) continue;
    if (clear_noted(folder / name, *owner, removed)) ::unlink((folder / name).c_str());
  }
  return removed;
}

TempFile::Note& TempFile::Note::operator=(Note&& other) noexcept {
  std::swap(path_, other.path_);
  return *this;
}

TempFile::Note::~Note() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

// The note of a temporary file about to be named; no note when this process notes none or the
// note cannot be made; EEXIST when an ended process with this id left one of that name (its
// number is then passed over, as a left name is).
Result<TempFile::Note, int> TempFile::make_note(std::uint64_t number, const fs::path& temp_path) {
  const auto folder = NotesFolder::get();
  if (!folder) return Note();
  fs::path path = *folder / note_name(::getpid(), number);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    if (errno == EEXIST) return err(EEXIST);
    return Note();
  }
  Note note(std::move(path));
  std::string_view text = temp_path.native();
  while (!text.empty()) {
    const ssize_t written = ::write(fd.get(), text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Note();
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return note;
}

TempFile::TempFile(UniqueFd fd, fs::path folder, std::string target_name)
    : fd_(std::move(fd)), folder_(std::move(folder)), target_name_(std::move(target_name)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      folder_(std::move(other.folder_)),
      target_name_(std::move(other.target_name_)),
      path_(std::exchange(other.path_, {})),
      note_(std::move(other.note_)),
      moved_(other.moved_) {}

TempFile::~TempFile() {
  // The file goes before its note, so that a note never outlives a file it does not name.
  if (fd_.valid() && !moved_ && !path_.empty()) ::unlink(path_.c_str());
}

Result<TempFile, int> TempFile::create(const fs::path& folder, std::string_view target_name,
                                       std::optional<mode_t> mode) {
  if (target_name.empty()) return err(EINVAL);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    auto [name, number] = next_temp_name(target_name);
    fs::path path = folder / name;
    auto note = make_note(number, path);
    if (!note) continue;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return err(errno);
    }
    TempFile file(std::move(fd), folder, std::string(target_name));
    file.path_ = std::move(path);
    file.note_ = std::move(note).value();
    CORVELLA_TRY_STATUS(file.lock_and_set_mode(mode));
    return file;
  }
  return err(EEXIST);
}

Result<TempFile, int> TempFile::create_unnamed(const fs::path& folder, std::string_view target_name,
                                               std::optional<mode_t> mode) {
  if (target_name.empty()) return err(EINVAL);
  if (!can_name_unnamed_files()) return create(folder, target_name, mode);
  UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    // File systems (and kernels) without unnamed files answer one of these.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
      return create(folder, target_name, mode);
    return err(errno);
  }
  TempFile file(std::move(fd), folder, std::string(target_name));
  CORVELLA_TRY_STATUS(file.lock_and_set_mode(mode));
  return file;
}

Status<int> TempFile::lock_and_set_mode(std::optional<mode_t> mode) {
  // Nobody else locks a file this new while its writer lives, so this never waits.
  (void)try_lock(fd_);
  if (mode && ::fchmod(fd_.get(), *mode) != 0) return err(errno);
  return ok();
}

Status<int> TempFile::link_name() {
  const std::string descriptor = "/proc/self/fd/" + std::to_string(fd_.get());
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    auto [name, number] = next_temp_name(target_name_);
    fs::path path = folder_ / name;
    auto note = make_note(number, path);
    if (!note) continue;
    if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return err(errno);
    }
    path_ = std::move(path);
    note_ = std::move(note).value();
    return ok();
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
  // An unnamed file cannot replace a file by itself: it gets a name of its own for the rename.
  if (path_.empty()) CORVELLA_TRY_STATUS(link_name());
  if (::rename(path_.c_str(), target.c_str()) != 0) return err(errno);
  moved_ = true;
  note_ = Note();
  return ok();
}

}  // namespace corvella::core
