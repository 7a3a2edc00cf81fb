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
  std::optional<std::string> catalog_body;
  if (auto held = state.catalog.lock()) catalog_body = held.value()->body;
  std::optional<std::string_view> body_view;
  if (catalog_body) body_view = *catalog_body;
  return core::find_app(gate, user_apps ? &*user_apps : nullptr, body_view, slug);
}

}  // namespace corvella::apphost
