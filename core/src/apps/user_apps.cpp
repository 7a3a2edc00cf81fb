/*
 * Turns the launcher's list of user-made apps into a map of cleaned records keyed by slug, and
 * turns each record back into a catalogue entry. Decoding is strict and fails on the first bad
 * item. Cleaning refuses only a slug that is not a valid "u-" slug; it drops or defaults every
 * other bad field. Building the map caps how many items are looked at.
 */
#include "apps/user_apps.h"

#include <algorithm>
#include <utility>

#include "apps/app_record.h"
#include "apps/app_slug.h"
#include "apps/capability_registry.h"
#include "base/ascii.h"
#include "base/json_strict.h"
#include "shell/window_text.h"

namespace corvella::core {
namespace {

using json = nlohmann::json;

constexpr std::string_view kUserSlugPrefix = "u-";
constexpr std::string_view kInstallableStandalone = "standalone";

Result<std::vector<std::string>, std::string> read_string_list(const json& value) {
  if (!value.is_array()) return err(std::string("expected an array of strings"));
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const json& item : value) {
    if (!item.is_string()) return err(std::string("expected an array of strings"));
    items.push_back(item.get<std::string>());
  }
  return items;
}

Result<UserAppIn, std::string> read_item(const json& value) {
  if (!value.is_object()) return err(std::string("expected an object"));
  RecordReader record(value, {"slug", "name", "category", "themeColor", "device", "presentation"});
  auto slug = record.string("slug");
  auto name = record.string("name");
  auto category = record.string("category");
  auto theme_colour = record.string("themeColor");
  auto device = record.optional("device", read_string_list);
  CORVELLA_TRY_STATUS_OR(record.finish(), field_error_text);
  const json* presentation = record.find("presentation");
  return UserAppIn{
      .slug = std::move(*slug),
      .name = std::move(*name),
      .category = std::move(*category),
      .theme_colour = std::move(*theme_colour),
      .device = std::move(device).value_or(std::vector<std::string>{}),
      .presentation = presentation ? *presentation : json(nullptr),
  };
}

bool is_declarable_device_entry(std::string_view entry) {
  if (!entry.starts_with(kDeviceEntryPrefix)) return false;
  const CapabilitySpec* spec = find_capability(entry.substr(kDeviceEntryPrefix.size()));
  return spec != nullptr && spec->declarable;
}

}  // namespace

Result<std::vector<UserAppIn>, std::string> read_user_apps_arg(const json& apps) {
  if (!apps.is_array()) return err(std::string("expected an array of apps"));
  std::vector<UserAppIn> items;
  items.reserve(apps.size());
  for (std::size_t index = 0; index < apps.size(); ++index) {
    auto item = read_item(apps[index]);
    // One bad item refuses the whole list, and nothing decoded so far is kept.
    if (!item) return err("item " + std::to_string(index) + ": " + std::move(item).error());
    items.push_back(std::move(item).value());
  }
  return items;
}

std::optional<StoredUserApp> clean_user_app(const UserAppIn& item) {
  const auto slug = parse_app_slug(item.slug);
  if (!slug || !slug->text().starts_with(kUserSlugPrefix)) return std::nullopt;
  StoredUserApp app;
  app.slug = slug->text();
  // Presentation is measured as sorted compact JSON: 16384 bytes is kept, 16385 leaves it null. A
  // non-object is dropped whatever its size.
  if (item.presentation.is_object() &&
      write_json_sorted(item.presentation).size() <= kMaxUserAppPresentationBytes) {
    app.presentation = item.presentation;
  }
  app.name = clean_title_text(item.name);
  // Any category other than exactly "game", "Game" included, becomes "app".
  app.category = item.category == "game" ? "game" : "app";
  // A colour that fails is_hex_colour leaves theme_colour empty; the app itself is not refused.
  if (is_hex_colour(item.theme_colour)) app.theme_colour = ascii_lower(item.theme_colour);
  // Only the first 64 device entries are examined. With 100 entries, entries 64 to 99 are ignored
  // even when valid.
  const std::size_t looked = std::min(item.device.size(), kMaxUserAppDevicesLooked);
  for (std::size_t index = 0; index < looked; ++index) {
    const std::string& entry = item.device[index];
    if (!is_declarable_device_entry(entry)) continue;
    // A repeated entry keeps its first position, and the linear search is bounded by the 64
    // entries looked at.
    if (std::find(app.device.begin(), app.device.end(), entry) != app.device.end()) continue;
    app.device.push_back(entry);
  }
  return app;
}

UserAppMap build_user_app_map(const std::vector<UserAppIn>& items) {
  UserAppMap apps;
  const std::size_t looked = std::min(items.size(), kMaxUserAppsLooked);
  for (std::size_t index = 0; index < looked; ++index) {
    if (auto app = clean_user_app(items[index])) {
      // The key is copied out first because the argument evaluation order is unspecified, so
      // reading app->slug in the same call as std::move(*app) could see a moved-from string.
      std::string slug = app->slug;
      // The later item with a slug wins: if items 3 and 7 both have "u-x", item 7's record is
      // kept.
      apps.insert_or_assign(std::move(slug), std::move(*app));
    }
  }
  return apps;
}

Result<UserAppMap, std::string> user_apps_from_arg(const json& apps) {
  CORVELLA_TRY(items, read_user_apps_arg(apps));
  return build_user_app_map(items);
}

json user_app_entry(const StoredUserApp& app) {
  return json{
      {"slug", app.slug},
      {"name", app.name},
      {"category", app.category},
      {"themeColor", app.theme_colour},
      {"installable", kInstallableStandalone},
      {"device", app.device},
      {"presentation", app.presentation},
  };
}

}  // namespace corvella::core
