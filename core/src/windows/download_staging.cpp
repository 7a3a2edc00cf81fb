#include "windows/download_staging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <string>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "base/temp_files.h"
#include "base/text_rules.h"

namespace corvella::core {
namespace {

// Each byte that starts no valid UTF-8 sequence becomes U+FFFD.
std::string with_bytes_replaced(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 1;
    while (length <= 4 && at + length <= text.size() && !is_valid_utf8(text.substr(at, length)))
      ++length;
    if (length <= 4 && at + length <= text.size()) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out.append("\xEF\xBF\xBD");
      ++at;
    }
  }
  return out;
}

// The process id of a staging folder's name "<pid>-<n>".
std::optional<pid_t> staging_folder_owner(std::string_view name) {
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
  const std::string_view pid = name.substr(0, dash);
  const std::string_view number = name.substr(dash + 1);
  const auto all_digits = [](std::string_view text) {
    return text.size() <= 10 && std::all_of(text.begin(), text.end(), is_ascii_digit);
  };
  if (!all_digits(pid) || !all_digits(number)) return std::nullopt;
  const unsigned long long value = std::stoull(std::string(pid));
  if (value == 0 || value > static_cast<unsigned long long>(INT_MAX)) return std::nullopt;
  return static_cast<pid_t>(value);
}

}  // namespace

std::string staged_file_name(std::string_view proposed) {
  const std::string text = with_bytes_replaced(proposed);
  const std::size_t cut = text.find_last_of("/\\");
  std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::optional<std::filesystem::path> make_staging_folder(const std::filesystem::path& cache_dir,
                                                         pid_t pid) {
  const auto downloads = cache_dir / "downloads";
  std::error_code error;
  std::filesystem::create_directories(downloads, error);
  if (error) return std::nullopt;
  // create_directories keeps the umask's mode; the folder holds other people's files-to-be.
  std::filesystem::permissions(downloads, std::filesystem::perms::owner_all, error);
  if (error) return std::nullopt;
  for (int n = 0; n < kMaxStagingFolders; ++n) {
    auto folder = downloads / (std::to_string(pid) + "-" + std::to_string(n));
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
  }
  return std::nullopt;
}

std::size_t remove_stale_staging_folders(const std::filesystem::path& cache_dir) {
  const auto downloads = cache_dir / "downloads";
  std::vector<std::filesystem::path> stale;
  std::error_code error;
  for (std::filesystem::directory_iterator it(downloads, error), end; !error && it != end;
       it.increment(error)) {
    const auto owner = staging_folder_owner(it->path().filename().native());
    std::error_code kind_error;
    if (owner && *owner != ::getpid() && it->is_directory(kind_error) &&
        !it->is_symlink(kind_error) && process_has_ended(*owner))
      stale.push_back(it->path());
  }
  std::size_t removed = 0;
  for (const auto& folder : stale) {
    std::error_code ignored;
    if (std::filesystem::remove_all(folder, ignored) != static_cast<std::uintmax_t>(-1)) ++removed;
  }
  return removed;
}

}  // namespace corvella::core
