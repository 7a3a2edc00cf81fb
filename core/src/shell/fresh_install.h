// Whether this is the first start of the shell for this user.
#pragma once

#include <filesystem>
#include <optional>

namespace corvella::core {

// The marker the usage records leave once they were ever sent; the shell never creates it.
inline constexpr const char* kUsageKnownFile = "usage.known";

// True only when both folders are known and neither the usage marker nor the catalog cache file
// exists; a failed existence test counts as a missing file.
bool is_fresh_install(const std::optional<std::filesystem::path>& data_dir,
                      const std::optional<std::filesystem::path>& catalog_cache_path);

// Whether "usage.known" exists in the data folder; false when the test fails.
bool usage_marker_exists(const std::optional<std::filesystem::path>& data_dir);

}  // namespace corvella::core
