// The person's stored answers about camera, microphone and location ("grants"): how a web view's
// permission request is decided from the registry, the app's declaration and the stored answer;
// the question shown when nothing is stored; the "grants.json" text; and the rules of the
// launcher's grant commands. Nothing here takes a lock or shows anything.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bridge/app_window_session.h"
#include "bridge/bridge_checks.h"

namespace corvella::core {

// What the shell does with one kind of a web view's permission request.
enum class PermissionDecision : std::uint8_t {
  kAllow = 0,
  kDeny = 1,
  kAsk = 2,  // nothing is stored: the person decides
};

// The capability a permission kind stands for when the shell decides it: "camera", "microphone",
// "geolocation" -> "location" and "clipboard-read" -> "clipboard". Every other kind has none.
std::optional<std::string_view> permission_kind_capability(std::string_view kind);

// Only camera, microphone and geolocation are ever put to the person; the capability they store.
std::optional<std::string_view> prompted_capability(std::string_view kind);

// A stored answer decides; no answer asks.
PermissionDecision decision_of_grant(GrantLookup grant);

// An app window's request, given the window's session. The web view only gets what the app
// declared and what the session's platform leaves to the web view; a capability without
// permissions (the clipboard) needs no answer, the others the stored one. `grants` is asked with
// the session's slug.
PermissionDecision web_permission_decision(const BridgeSession& session, std::string_view kind,
                                           const GrantLookupFn& grants);

// A tool window's request: the capability whose stored answer decides it, or nothing (deny) when
// the page is not an https page of the maker's site (no user information, no port) or the kind is
// not one the person is asked about. Tools have no declaration to check.
std::optional<std::string_view> tool_permission_capability(std::string_view site_domain,
                                                           std::optional<std::string_view> page_url,
                                                           std::string_view kind);

// The question for one capability.
struct PermissionPrompt {
  std::string title;
  std::string body;
};

inline constexpr std::string_view kPermissionAllowLabel = "Allow";
inline constexpr std::string_view kPermissionRefuseLabel = "Don\u2019t allow";

// Nothing for a capability without a question (anything but location, microphone and camera).
std::optional<PermissionPrompt> permission_prompt(std::string_view capability,
                                                  std::string_view app_name);

// One entry of the grant map as the file and the commands see it.
struct StoredGrant {
  std::string_view slug;
  std::string_view capability;
  bool granted = false;
};

// Each entry of a grant map keyed by (slug, capability) whose values are an enumeration with a
// kGranted member; any other value counts as denied, as for find_grant. The views point into
// the map.
template <class GrantMap>
std::vector<StoredGrant> stored_grants(const GrantMap& grants) {
  std::vector<StoredGrant> entries;
  entries.reserve(grants.size());
  for (const auto& [key, value] : grants) {
    using State = std::remove_cvref_t<decltype(value)>;
    entries.push_back({key.first, key.second, value == State::kGranted});
  }
  return entries;
}

// "granted" or "denied".
std::string_view grant_state_word(bool granted);

// The text of "grants.json": one compact object with a member per slug in byte order, each an
// object with a member per capability in byte order holding its state word. A later entry of an
// equal pair replaces an earlier one. No grants give "{}".
std::string grants_file_text(std::span<const StoredGrant> grants);

// The capabilities the launcher can show and change, in this order.
inline constexpr std::array<std::string_view, 3> kGrantableCapabilities = {"camera", "microphone",
                                                                           "location"};

// "Camera", "Microphone" or "Location"; nothing for any other name (compared exactly).
std::optional<std::string_view> grantable_capability_label(std::string_view capability);

// The state a grant command was given: granted (true) or denied (false) for exactly "granted" or
// "denied"; nothing for any other word.
std::optional<bool> grant_state_of_word(std::string_view word);

// The names the launcher may ask the system's access for, in this order.
inline constexpr std::array<std::string_view, 4> kAccessCapabilities = {"camera", "microphone",
                                                                        "location", "notification"};

bool is_access_capability(std::string_view capability);

// One row of the launcher's list of grants.
struct GrantRow {
  std::string slug;
  std::string name;
  std::string capability;
  std::string label;
  std::string state;

  bool operator==(const GrantRow&) const = default;
};

// The rows of the grantable entries (others are left out), named by `name_of`, sorted by name and
// then capability in byte order; rows equal in both keep the entries' order.
std::vector<GrantRow> grant_rows(std::span<const StoredGrant> grants,
                                 const std::function<std::string(std::string_view slug)>& name_of);

}  // namespace corvella::core
