// Looking an app up by slug in what the shell holds: the catalogue cache and the user-made apps.
#pragma once

#include <memory>
#include <optional>

#include "apps/app_lookup.h"
#include "host/app_host_state.h"

namespace corvella::apphost {

// Takes the user-app lock, then the catalogue lock, one at a time; a poisoned lock counts as
// nothing held there.
std::optional<core::AppRecord> find_app(AppHostState& state, const core::AppSlug& slug);

// The cached catalogue as it was read when it was kept; null when none is cached or the
// catalogue lock is poisoned. The lock is released before this answers.
std::shared_ptr<const core::CatalogDocument> held_catalog(AppHostState& state);

}  // namespace corvella::apphost
