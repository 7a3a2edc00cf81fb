/*
 * Resolves a slug to its AppRecord in a fixed order: the app-builder gate, the user-made map, the
 * app-builder record, then the catalogue. For user-made slugs the catalogue falls back to a
 * built-in record. Each source arrives as a pointer, and nullptr stands for a source that could
 * not be read.
 */
#include "apps/app_lookup.h"

namespace corvella::core {
namespace {

using json = nlohmann::json;

constexpr std::string_view kAppBuilderName = "App Builder";

}  // namespace

bool app_builder_allowed(const AppLookupGate& gate, const AppSlug& slug) {
  // Every slug other than "app-builder" passes the gate unchanged.
  if (slug.view() != kAppBuilderSlug) return true;
  return gate.store_channel == StoreChannel::kPlay && gate.platform == ShellPlatform::kAndroid;
}

std::optional<AppRecord> user_app_record(const UserAppMap* user_apps, const AppSlug& slug) {
  // A slug without the user-made mark never looks in the map, even when the map holds it.
  if (user_apps == nullptr || !slug.is_user_made()) return std::nullopt;
  const auto found = user_apps->find(slug.view());
  if (found == user_apps->end()) return std::nullopt;
  return parse_catalog_entry(user_app_entry(found->second));
}

std::optional<AppRecord> catalog_app_record(const CatalogDocument* catalog, const AppSlug& slug) {
  if (catalog == nullptr || !catalog->usable()) return std::nullopt;
  if (const json* entry = catalog->find_entry(slug.view())) return parse_catalog_entry(*entry);
  // Reached only when the catalogue is usable and does not list the slug. A user-made slug still
  // gets a record named after itself; every other slug gets none.
  return builtin_app_record(slug.is_user_made(), slug);
}

std::optional<AppRecord> builtin_app_record(bool is_user_slug, const AppSlug& slug) {
  if (!is_user_slug) return std::nullopt;
  return AppRecord{.name = slug.text(),
                   .device = {},
                   .presentation = default_presentation(PresentationKind::kApp, "", false),
                   .web = false};
}

AppRecord app_builder_record() {
  return AppRecord{.name = std::string(kAppBuilderName),
                   .device = {},
                   .presentation = default_presentation(PresentationKind::kApp, "", false),
                   .web = false};
}

std::optional<AppRecord> find_app(const AppLookupGate& gate, const UserAppMap* user_apps,
                                  const CatalogDocument* catalog, const AppSlug& slug) {
  if (!app_builder_allowed(gate, slug)) return std::nullopt;
  // Without the user-made apps a "u-" slug cannot be told from one the person deleted.
  if (slug.is_user_made() && user_apps == nullptr) return std::nullopt;
  if (auto record = user_app_record(user_apps, slug)) return record;
  // Reached only after the gate, so this record is returned only in the Play build on Android.
  if (slug.view() == kAppBuilderSlug) return app_builder_record();
  return catalog_app_record(catalog, slug);
}

}  // namespace corvella::core
