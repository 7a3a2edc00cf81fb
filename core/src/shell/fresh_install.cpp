/*
 * Decides whether the shell starts for the first time by testing two files, the usage marker in
 * the data folder and the catalog cache file; an unknown folder makes the answer false.
 */
#include "shell/fresh_install.h"

#include <system_error>

namespace corvella::core {
namespace {

bool exists_quietly(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload does not throw, and an error counts as a missing file.
  return std::filesystem::exists(path, error) && !error;
}

}  // namespace

bool usage_marker_exists(const std::optional<std::filesystem::path>& data_dir) {
  return data_dir && exists_quietly(*data_dir / kUsageKnownFile);
}

bool is_fresh_install(const std::optional<std::filesystem::path>& data_dir,
                      const std::optional<std::filesystem::path>& catalog_cache_path) {
  if (!data_dir || !catalog_cache_path) return false;
  return !usage_marker_exists(data_dir) && !exists_quietly(*catalog_cache_path);
}

}  // namespace corvella::core
