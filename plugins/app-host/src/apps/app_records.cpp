#include "apps/app_records.h"

namespace corvella::apphost {

std::optional<core::AppRecord> find_app(AppHostState& state, const core::AppSlug& slug) {
  core::AppLookupGate gate{state.config.store_channel, state.config.platform};
  // Copies are taken so that no two of the shell's locks are ever held together.
  std::optional<core::UserAppMap> user_apps;
  if (auto held = state.user_apps.lock()) {
    core::UserAppMap one;
    if (auto found = held.value()->find(slug.text()); found != held.value()->end())
      one.insert(*found);
    user_apps = std::move(one);
  }
  auto catalog = held_catalog(state);
  return core::find_app(gate, user_apps ? &*user_apps : nullptr, catalog.get(), slug);
}

std::shared_ptr<const core::CatalogDocument> held_catalog(AppHostState& state) {
  auto held = state.catalog.lock();
  if (!held) return nullptr;
  return held.value()->document;
}

}  // namespace corvella::apphost
