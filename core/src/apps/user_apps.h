// Apps that the signed-in person made themselves. The launcher learns them from the maker's
// service and hands the whole list over; the shell cleans each item into the shape of a
// catalogue entry and keeps the set in memory only, replaced wholesale by each new list.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace corvella::core {

// One item of the launcher's list, as decoded (nothing cleaned yet).
struct UserAppIn {
  std::string slug;
  std::string name;
  std::string category;
  std::string theme_colour;
  std::vector<std::string> device;  // empty when not given
  nlohmann::json presentation;      // null when not given

  bool operator==(const UserAppIn&) const = default;
};

// One kept user-made app, cleaned. user_app_entry() gives it as a catalogue entry.
struct StoredUserApp {
  std::string slug;                 // a valid slug beginning "u-"
  std::string name;                 // after clean_title_text, possibly empty
  std::string category;             // "game" or "app"
  std::string theme_colour;         // "#rrggbb" in lower case, or empty
  std::vector<std::string> device;  // "device:" + a declarable capability id, each once
  nlohmann::json presentation;      // an object of at most 16384 bytes as compact JSON, or null

  bool operator==(const StoredUserApp&) const = default;
};

// Slug text -> the app.
using UserAppMap = std::map<std::string, StoredUserApp, std::less<>>;

inline constexpr std::size_t kMaxUserAppsLooked = 200;
inline constexpr std::size_t kMaxUserAppDevicesLooked = 64;
inline constexpr std::size_t kMaxUserAppPresentationBytes = 16384;

// Decodes the "apps" argument: an array of objects with string "slug", "name", "category" and
// "themeColor", optional "device" (an array of strings; null counts as absent) and optional
// "presentation" (any value). Other members are ignored. Every item is decoded, also those past
// the 200 that are then looked at. The error is the reason alone, for the command's argument
// error text; it names the item by its index from 0 ("item 3: themeColor: missing field").
//
// A member given twice cannot be seen here: the parsed value has already kept one of the two.
// The command channel's reading of the call's text has to refuse it.
Result<std::vector<UserAppIn>, std::string> read_user_apps_arg(const nlohmann::json& apps);

// Cleans one item; nothing when its slug is not a valid slug beginning "u-".
std::optional<StoredUserApp> clean_user_app(const UserAppIn& item);

// The new set from the decoded list: the first 200 items are looked at, items without a user
// slug are left out, and a later item replaces an earlier one of the same slug.
UserAppMap build_user_app_map(const std::vector<UserAppIn>& items);

// read_user_apps_arg and build_user_app_map together.
Result<UserAppMap, std::string> user_apps_from_arg(const nlohmann::json& apps);

// The stored app as a catalogue entry: "slug", "name", "category", "themeColor", "installable"
// (always "standalone"), "device" and "presentation".
nlohmann::json user_app_entry(const StoredUserApp& app);

}  // namespace corvella::core
