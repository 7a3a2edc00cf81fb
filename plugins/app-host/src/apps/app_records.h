// Looking an app up by slug in what the shell holds: the catalogue cache and the user-made apps.
#pragma once

#include <optional>

#include "apps/app_lookup.h"
#include "host/app_host_state.h"

namespace corvella::apphost {

// Takes the user-app lock, then the catalogue lock, one at a time; a poisoned lock counts as
// nothing held there.
std::optional<core::AppRecord> find_app(AppHostState& state, const core::AppSlug& slug);

}  // namespace corvella::apphost
