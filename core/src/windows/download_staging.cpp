#include "windows/download_staging.h"

#include <sys/stat.h>

#include <string>
#include <system_error>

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

}  // namespace corvella::core
