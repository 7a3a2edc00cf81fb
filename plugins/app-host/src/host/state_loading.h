// Reading the shell's state files at start. Every reader is lenient: a file that is missing,
// damaged or of the wrong shape gives the empty or unknown value, never an error.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "apps/catalog_cache.h"
#include "host/app_host_state.h"

namespace corvella::apphost {

// Byte caps of the state files read at start, each far above the largest file the shell writes;
// a larger file is refused while it is read and gives the empty or unknown value, and is kept
// aside under a name that says so (base/state_files.h) with one line on standard error.
//
// Grants: three grantable capabilities for each of at most a thousand catalogue apps and a few
// hundred user-made apps, about forty bytes a grant and seventy an app.
inline constexpr std::size_t kGrantsFileCap = 1048576;
// "v1.", two ids of at most 64 bytes and the consent digit, a space and a 20-digit time.
inline constexpr std::size_t kHandoffFileCap = 1024;
// An account id of at most 128 bytes, or "-".
inline constexpr std::size_t kAppAccountFileCap = 1024;
// The body, which the loader's check takes up to kCatalogMaxBodyBytes, written as a JSON string
// (a quotation mark or backslash takes two bytes), with the ETag and three numbers.
inline constexpr std::size_t kCatalogCacheFileCap = 2 * core::kCatalogMaxBodyBytes + 4096;

std::map<GrantKey, GrantState> read_grants_text(std::string_view text);
std::optional<core::HandoffValue> read_handoff_text(std::string_view text);
AppAccountState read_app_account_text(std::string_view text);

// Fills the file-backed fields of the state from the data folder (or leaves them empty
// without one).
void load_state_files(AppHostState& state, const std::optional<std::filesystem::path>& data_dir);

}  // namespace corvella::apphost
