// The making of a private rules folder with the moment between the folder's making and its lock
// opened up, so that the tests can put another start's sweep into it (see the race in
// private_rules_folder.h). The shell makes its folder through PrivateRulesFolder::create; only
// private_rules_folder.cpp and the tests include this header.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "windows/private_rules_folder.h"

namespace corvella::core {

struct PrivateRulesFolderSeam {
  using BeforeLock = std::function<void(const std::filesystem::path& made)>;

  // As PrivateRulesFolder::create, with `owner` as the process id the name carries, and
  // `before_lock` run with each folder made before its lock is taken: where another start's
  // sweep can take it.
  static std::optional<PrivateRulesFolder> create(const std::filesystem::path& base,
                                                  std::string_view identifier, pid_t owner,
                                                  const BeforeLock& before_lock);
};

}  // namespace corvella::core
