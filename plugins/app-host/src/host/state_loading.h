// Reading the shell's state files at start. Every reader is lenient: a file that is missing,
// damaged or of the wrong shape gives the empty or unknown value, never an error.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "host/app_host_state.h"

namespace corvella::apphost {

std::map<GrantKey, GrantState> read_grants_text(std::string_view text);
std::optional<core::HandoffValue> read_handoff_text(std::string_view text);
AppAccountState read_app_account_text(std::string_view text);

// Fills the file-backed fields of the state from the data folder (or leaves them empty
// without one).
void load_state_files(AppHostState& state, const std::optional<std::filesystem::path>& data_dir);

}  // namespace corvella::apphost
