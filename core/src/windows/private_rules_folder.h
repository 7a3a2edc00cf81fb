// A private folder for the main-frame fence's compiled rules, used when the cache folder cannot
// hold them: "<identifier>-frame-rules-<pid>-XXXXXX" under the runtime folder (else the temporary
// folder), mode 0700.
//
// The shell may end without removing it (a kill, a signal), so a start removes the folders of
// this kind that no running shell owns. The owner holds a lock on the folder itself for its whole
// life; a folder goes only when the process its name carries has ended and its lock is free, so a
// reused process id, or a shell in another process namespace, keeps its folder. The lock can only
// be taken once the folder exists, and in between a start in another process namespace may see
// the id as ended and remove the folder; so the lock counts only while the name still stands for
// the locked folder, and a new folder is made when it does not.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/unique_fd.h"

namespace corvella::core {

// The process id that a private rules folder's name for this identifier carries; nothing for
// every other name.
std::optional<pid_t> private_rules_folder_owner(std::string_view name, std::string_view identifier);

// One private rules folder, owned (locked) while this object lives.
class PrivateRulesFolder {
 public:
  // Makes a new folder for this process in `base` and takes its lock; nothing when it cannot.
  static std::optional<PrivateRulesFolder> create(const std::filesystem::path& base,
                                                  std::string_view identifier);

  PrivateRulesFolder(PrivateRulesFolder&&) noexcept = default;
  PrivateRulesFolder& operator=(PrivateRulesFolder&&) noexcept = default;

  const std::filesystem::path& path() const { return folder_; }

  // Removes the folder with everything in it; errors are ignored.
  void remove() &&;

 private:
  // Makes the folders for create, and for the tests of the race with another start's sweep
  // (private_rules_folder_seam.h).
  friend struct PrivateRulesFolderSeam;

  PrivateRulesFolder(std::filesystem::path folder, UniqueFd lock);

  std::filesystem::path folder_;
  UniqueFd lock_;
};

// Removes from `base` the private rules folders of this identifier that belong to this user and
// whose shell has ended (the process gone and the lock free). Links, files and every other name
// stay. Answers how many folders went.
int sweep_private_rules_folders(const std::filesystem::path& base, std::string_view identifier);

}  // namespace corvella::core
