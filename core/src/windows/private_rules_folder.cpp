#include "windows/private_rules_folder.h"
#include "windows/private_rules_folder_seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "base/ascii.h"
#include "base/file_locks.h"
#include "base/temp_files.h"

namespace corvella::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKind = "-frame-rules-";
// What mkdtemp puts in place of its six X's.
constexpr std::size_t kUniqueLength = 6;
// A try loses only to another start's sweep in the moment between making a folder and locking
// it; losing this many in a row means something keeps taking them.
constexpr int kCreateAttempts = 4;

bool is_unique_part(std::string_view part) {
  return part.size() == kUniqueLength &&
         std::all_of(part.begin(), part.end(), is_ascii_alphanumeric);
}

// The id as this process writes it: no leading zero.
std::optional<pid_t> owner_id(std::string_view digits) {
  if (digits.starts_with('0')) return std::nullopt;
  return process_id_of(digits);
}

UniqueFd open_folder(const fs::path& folder) {
  return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The lock of the folder just made at `path`, taken while the name still stands for it; an
// invalid descriptor when the try lost. The folder of a lost try goes when the name still stands
// for it, never what bears the name since a sweep took it.
UniqueFd lock_made_folder(const fs::path& path,
                          const PrivateRulesFolderSeam::BeforeLock& before_lock) {
  UniqueFd lock = open_folder(path);
  if (!lock.valid()) {
    // Still ours and empty when no descriptor was left; else gone already, or not ours.
    if (errno == EMFILE || errno == ENFILE) ::rmdir(path.c_str());
    return lock;
  }
  if (before_lock) before_lock(path);
  const bool locked = try_lock(lock);
  // The descriptor is a folder's, so the same file under the name is still that folder.
  if (!still_named(lock, path)) return UniqueFd(-1);
  if (locked) return lock;
  // Held by a sweep that has not removed it yet.
  ::rmdir(path.c_str());
  return UniqueFd(-1);
}

// A folder of this user's own, not a link: nothing another user made in a shared temporary
// folder is touched.
bool is_own_folder(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// Removes the folder when its shell has ended: the process its name carries is gone and no one
// holds its lock (a shell in another process namespace may have the same id). The lock is held
// while the folder goes, so two starts sweeping at once do not both count it.
bool remove_if_abandoned(const fs::path& folder, pid_t owner) {
  if (owner == ::getpid() || !process_has_ended(owner) || !is_own_folder(folder)) return false;
  UniqueFd lock = open_folder(folder);
  if (!try_lock(lock)) return false;
  std::error_code error;
  return fs::remove_all(folder, error) > 0 && !error;
}

}  // namespace

std::optional<pid_t> private_rules_folder_owner(std::string_view name,
                                                std::string_view identifier) {
  if (identifier.empty() || !name.starts_with(identifier)) return std::nullopt;
  name.remove_prefix(identifier.size());
  if (!name.starts_with(kKind)) return std::nullopt;
  name.remove_prefix(kKind.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || !is_unique_part(name.substr(dash + 1))) return std::nullopt;
  return owner_id(name.substr(0, dash));
}

PrivateRulesFolder::PrivateRulesFolder(fs::path folder, UniqueFd lock)
    : folder_(std::move(folder)), lock_(std::move(lock)) {}

std::optional<PrivateRulesFolder> PrivateRulesFolder::create(const fs::path& base,
                                                             std::string_view identifier) {
  return PrivateRulesFolderSeam::create(base, identifier, ::getpid(), nullptr);
}

std::optional<PrivateRulesFolder> PrivateRulesFolderSeam::create(const fs::path& base,
                                                                 std::string_view identifier,
                                                                 pid_t owner,
                                                                 const BeforeLock& before_lock) {
  const std::string name = std::string(identifier) + std::string(kKind) + std::to_string(owner);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string path = (base / (name + "-XXXXXX")).string();
    if (!::mkdtemp(path.data())) return std::nullopt;
    UniqueFd lock = lock_made_folder(path, before_lock);
    if (lock.valid()) return PrivateRulesFolder(fs::path(std::move(path)), std::move(lock));
  }
  return std::nullopt;
}

void PrivateRulesFolder::remove() && {
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
  folder_.clear();
  lock_ = UniqueFd(-1);
}

int sweep_private_rules_folders(const fs::path& base, std::string_view identifier) {
  std::error_code error;
  fs::directory_iterator entries(base, error);
  if (error) return 0;
  int removed = 0;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    auto owner = private_rules_folder_owner(name, identifier);
    if (owner && remove_if_abandoned(entry.path(), *owner)) ++removed;
  }
  return removed;
}

}  // namespace corvella::core
