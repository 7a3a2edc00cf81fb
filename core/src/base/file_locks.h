// Advisory locks that say a file or folder is in use: taken on an open descriptor, and worth
// something only while the name still stands for the file locked.
#pragma once

#include <filesystem>

#include "base/unique_fd.h"

namespace corvella::core {

// Takes the exclusive lock of `fd` without waiting; false when it is invalid or another holds it.
bool try_lock(const UniqueFd& fd);

// True while `path` itself (not a link) is the file open on `fd`: another process may remove or
// replace the name after the open, and a lock taken on the descriptor then guards nothing.
bool still_named(const UniqueFd& fd, const std::filesystem::path& path);

}  // namespace corvella::core
