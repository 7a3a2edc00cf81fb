// The one lookup from an app's slug to its record: the user-made apps, the cached catalogue, or
// a built-in record. The sources sit behind their own locks in the app-host state; the caller
// takes each lock, hands the value in, and releases it. A poisoned lock is passed on as an
// absent source, which makes the app unknown.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "apps/app_record.h"
#include "apps/app_slug.h"
#include "apps/catalog_document.h"
#include "apps/user_apps.h"
#include "shell/host_config_types.h"

namespace corvella::core {

// The slug of the built-in app builder, which exists only in the Play build on Android.
inline constexpr std::string_view kAppBuilderSlug = "app-builder";

// The store channel and platform the shell was built for: they decide whether "app-builder"
// exists.
struct AppLookupGate {
  StoreChannel store_channel = StoreChannel::kDirect;
  ShellPlatform platform = ShellPlatform::kLinux;
};

// Step by step, the lookup is: the gate for "app-builder"; for a "u-" slug the user-made app
// (user_app_record); "app-builder" itself; then the catalogue (catalog_app_record). The steps
// are public so that a caller can take the two locks one after the other and stop early.
//
// `user_apps`: nullptr when their lock is poisoned, which leaves every "u-" slug without a record
// (other slugs never read it). `catalog`: the cached catalogue document, or nullptr when none is
// cached or the catalogue lock is poisoned.
std::optional<AppRecord> find_app(const AppLookupGate& gate, const UserAppMap* user_apps,
                                  const CatalogDocument* catalog, const AppSlug& slug);

// False for "app-builder" outside the Play build on Android: no record, whatever else holds it.
bool app_builder_allowed(const AppLookupGate& gate, const AppSlug& slug);

// The record of a user-made app held in the map; nothing for a slug not beginning "u-", an app
// the map does not hold, or no map.
std::optional<AppRecord> user_app_record(const UserAppMap* user_apps, const AppSlug& slug);

// The record from the catalogue: nothing without a catalogue or when the document is not an
// object with an "entries" array. A slug the catalogue does not list gives the built-in record.
std::optional<AppRecord> catalog_app_record(const CatalogDocument* catalog, const AppSlug& slug);

// The record of an app no source describes. A user-made app ("u-" slug, `is_user_slug`) still
// opens under its slug as name with the defaults of a plain app; any other slug has none.
std::optional<AppRecord> builtin_app_record(bool is_user_slug, const AppSlug& slug);

// The record of "app-builder" where it exists.
AppRecord app_builder_record();

}  // namespace corvella::core
