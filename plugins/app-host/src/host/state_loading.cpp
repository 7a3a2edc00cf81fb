/*
 * Fills AppHostState from the shell's state files at start and parses each file's text leniently.
 * load_state_files sets the file paths and reads each file under its cap through read_text_file.
 * It passes the text to the matching parser and stores the result under that value's lock. For
 * text they cannot use, the parsers return an empty map, nullopt or the unknown account, so a
 * damaged file never stops the start.
 */
#include "host/state_loading.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "apps/account_id.h"
#include "apps/capability_registry.h"
#include "base/ascii.h"
#include "base/state_files.h"
#include "base/text_rules.h"
#include "shell/fresh_install.h"

namespace corvella::apphost {
namespace {

// A file over its cap is kept aside, so that the empty value the shell goes on with does not
// replace it at the next write (a grants file that grew too large would lose every grant).
std::optional<std::string> read_text_file(const std::filesystem::path& path,
                                          std::size_t max_bytes) {
  auto read = core::read_state_file(path, max_bytes);
  if (read.notice) std::fprintf(stderr, "app-host: %s\n", read.notice->c_str());
  return std::move(read.text);
}

// Comparing with JSON strings means any other word, or a value that is not a string, gives no
// state.
std::optional<GrantState> grant_state_of(const nlohmann::json& value) {
  if (value == "granted") return GrantState::kGranted;
  if (value == "denied") return GrantState::kDenied;
  return std::nullopt;
}

void read_app_grants(const std::string& slug, const nlohmann::json& grants,
                     std::map<GrantKey, GrantState>& into) {
  for (const auto& [capability, value] : grants.items()) {
    const core::CapabilitySpec* spec = core::find_capability(capability);
    auto state = grant_state_of(value);
    // Unknown capabilities and unknown values are dropped one at a time; the key stores the
    // registry's id rather than the file's spelling.
    if (!spec || !state) continue;
    into[{slug, std::string(spec->id)}] = *state;
  }
}

}  // namespace

std::map<GrantKey, GrantState> read_grants_text(std::string_view text) {
  std::map<GrantKey, GrantState> grants;
  // Parsing without exceptions gives a discarded value on bad JSON, which fails the object check
  // and yields no grants; names that are not slugs and values that are not objects are skipped.
  auto document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return grants;
  for (const auto& [name, value] : document.items()) {
    auto slug = core::parse_app_slug(name);
    if (slug && value.is_object()) read_app_grants(slug->text(), value, grants);
  }
  return grants;
}

std::optional<core::HandoffValue> read_handoff_text(std::string_view text) {
  text = core::trim_white_space(text);
  // The text splits at its first space: "<value> 42" passes the part before the space as the value
  // and 42 as the received number. With no space or a non-decimal tail, the result is nullopt.
  auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto received = core::parse_unsigned_decimal(text.substr(space + 1));
  if (!received) return std::nullopt;
  return core::parse_handoff_value(text.substr(0, space), *received);
}

AppAccountState read_app_account_text(std::string_view text) {
  text = core::trim_white_space(text);
  // "-" records that there is no account; text that is neither this nor a valid account id leaves
  // the account unknown.
  if (text == "-") return {AppAccountState::Kind::kNone, {}};
  if (auto id = core::parse_account_id(text)) return {AppAccountState::Kind::kAccount, *id};
  return {};
}

void load_state_files(AppHostState& state, const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir) return;
  // The paths are set even when the files are absent, so later writes know where to go.
  state.grants_path = *data_dir / "grants.json";
  state.handoff_path = *data_dir / "handoff";
  state.app_account_path = *data_dir / "app-account";
  if (!state.config.catalog_cache_file.empty())
    state.catalog_cache_path = *data_dir / state.config.catalog_cache_file;

  // Each value is replaced only when its file gave text; otherwise the state's default stays.
  if (auto text = read_text_file(*state.grants_path, kGrantsFileCap))
    state.grants.lock_ignoring_poison().get() = read_grants_text(*text);
  if (auto text = read_text_file(*state.handoff_path, kHandoffFileCap))
    state.handoff.lock_ignoring_poison().get() = read_handoff_text(*text);
  if (auto text = read_text_file(*state.app_account_path, kAppAccountFileCap))
    state.app_account.lock_ignoring_poison().get() = read_app_account_text(*text);
  // Takes the catalog cache path set above, so it has to run after that assignment.
  state.fresh_install = core::is_fresh_install(data_dir, state.catalog_cache_path);
  if (!state.catalog_cache_path) return;
  if (auto text = read_text_file(*state.catalog_cache_path, kCatalogCacheFileCap)) {
    if (auto cache = core::read_catalog_cache_file(*text, state.config.apps_domain))
      state.catalog.lock_ignoring_poison().get() = std::move(*cache);
  }
}

}  // namespace corvella::apphost
