/*
 * Decides web view permission requests and builds the texts and lists the launcher shows for
 * stored grants. A permission kind is first mapped to a capability name, by prompted_capability
 * plus the clipboard-read case. web_permission_decision then checks the registry spec, the
 * session's declaration and its platform mode before it consults the stored grant through
 * decision_of_grant. The prompt, the file text and the rows draw on the static tables here;
 * kGrantableLabels is parallel to kGrantableCapabilities by index.
 */
#include "bridge/grant_rules.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "apps/capability_registry.h"
#include "links/app_origins.h"

namespace corvella::core {
namespace {

// Words for one permission question: the capability it matches, the phrase used in the title and
// the sentence that opens the body.
struct PromptWords {
  std::string_view capability;
  std::string_view what;
  std::string_view consequence;
};

constexpr std::array<PromptWords, 3> kPromptWords = {{
    {"location", "your location", "It can see where you are while you use it."},
    {"microphone", "your microphone", "It can hear what the microphone hears while you use it."},
    {"camera", "your camera", "It can see what the camera sees while you use it."},
}};

constexpr std::string_view kPromptBodyEnd =
    " You can change this later in Corvella's Settings, under App permissions.";

// Kept in step with kGrantableCapabilities by index: entry i labels capability i, so reordering
// one requires reordering the other.
constexpr std::array<std::string_view, 3> kGrantableLabels = {"Camera", "Microphone", "Location"};

}  // namespace

std::optional<std::string_view> permission_kind_capability(std::string_view kind) {
  // The clipboard is decided by the shell but never put to the person, so prompted_capability does
  // not list it.
  if (kind == "clipboard-read") return "clipboard";
  return prompted_capability(kind);
}

std::optional<std::string_view> prompted_capability(std::string_view kind) {
  if (kind == "camera") return "camera";
  if (kind == "microphone") return "microphone";
  if (kind == "geolocation") return "location";
  return std::nullopt;
}

PermissionDecision decision_of_grant(GrantLookup grant) {
  switch (grant) {
    case GrantLookup::kGranted:
      return PermissionDecision::kAllow;
    case GrantLookup::kNone:
      return PermissionDecision::kAsk;
    // Denied, and any value outside the three enumerators, falls through to deny.
    case GrantLookup::kDenied:
      break;
  }
  return PermissionDecision::kDeny;
}

PermissionDecision web_permission_decision(const BridgeSession& session, std::string_view kind,
                                           const GrantLookupFn& grants) {
  const auto capability = permission_kind_capability(kind);
  if (!capability) return PermissionDecision::kDeny;
  const CapabilitySpec* spec = find_capability(*capability);
  // Each of these denies: a capability unknown to the registry, one the app did not declare, or
  // one the session's platform does not leave to the web view.
  if (spec == nullptr || !session.declares(spec->id) ||
      platform_entry(*spec, session.platform).mode != PlatformMode::kWeb) {
    return PermissionDecision::kDeny;
  }
  // With no permissions to answer for, a missing lookup function cannot deny this capability.
  if (spec->permissions.empty()) return PermissionDecision::kAllow;
  // A capability that needs an answer is denied, not asked, when there is no lookup function.
  if (!grants) return PermissionDecision::kDeny;
  return decision_of_grant(grants(session.slug.view(), spec->id));
}

std::optional<std::string_view> tool_permission_capability(std::string_view site_domain,
                                                           std::optional<std::string_view> page_url,
                                                           std::string_view kind) {
  // A missing page URL denies before the kind is looked at.
  if (!page_url || !is_dev_page_url(site_domain, false, *page_url)) return std::nullopt;
  return prompted_capability(kind);
}

std::optional<PermissionPrompt> permission_prompt(std::string_view capability,
                                                  std::string_view app_name) {
  for (const auto& words : kPromptWords) {
    if (words.capability != capability) continue;
    PermissionPrompt prompt;
    // For example, app "Notes" and "camera" give "Allow Notes to use your camera?".
    prompt.title = "Allow " + std::string(app_name) + " to use " + std::string(words.what) + "?";
    // kPromptBodyEnd begins with a space, which separates it from the consequence sentence.
    prompt.body = std::string(words.consequence) + std::string(kPromptBodyEnd);
    return prompt;
  }
  return std::nullopt;
}

std::string_view grant_state_word(bool granted) { return granted ? "granted" : "denied"; }

std::string grants_file_text(std::span<const StoredGrant> grants) {
  // std::map orders its keys byte by byte, which is the order the file promises.
  std::map<std::string, std::map<std::string, std::string_view>> by_slug;
  // Assigning through operator[] lets a later entry for the same slug and capability overwrite an
  // earlier one.
  for (const auto& grant : grants)
    by_slug[std::string(grant.slug)][std::string(grant.capability)] =
        grant_state_word(grant.granted);
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [slug, capabilities] : by_slug) {
    nlohmann::json states = nlohmann::json::object();
    for (const auto& [capability, word] : capabilities) states[capability] = word;
    document[slug] = std::move(states);
  }
  // Compact output (indent -1); invalid UTF-8 in a slug or capability is replaced instead of
  // making dump throw.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string_view> grantable_capability_label(std::string_view capability) {
  for (std::size_t i = 0; i < kGrantableCapabilities.size(); ++i) {
    if (kGrantableCapabilities[i] == capability) return kGrantableLabels[i];
  }
  return std::nullopt;
}

std::optional<bool> grant_state_of_word(std::string_view word) {
  if (word == "granted") return true;
  if (word == "denied") return false;
  return std::nullopt;
}

bool is_access_capability(std::string_view capability) {
  return std::find(kAccessCapabilities.begin(), kAccessCapabilities.end(), capability) !=
         kAccessCapabilities.end();
}

std::vector<GrantRow> grant_rows(std::span<const StoredGrant> grants,
                                 const std::function<std::string(std::string_view slug)>& name_of) {
  std::vector<GrantRow> rows;
  for (const auto& grant : grants) {
    const auto label = grantable_capability_label(grant.capability);
    // Grants for capabilities outside kGrantableCapabilities are left out of the list.
    if (!label) continue;
    // Without name_of, the slug serves as the display name.
    rows.push_back(GrantRow{
        .slug = std::string(grant.slug),
        .name = name_of ? name_of(grant.slug) : std::string(grant.slug),
        .capability = std::string(grant.capability),
        .label = std::string(*label),
        .state = std::string(grant_state_word(grant.granted)),
    });
  }
  // std::string compares bytes as unsigned values, so a prefix sorts before its extensions and
  // every upper-case name before any lower-case one.
  std::stable_sort(rows.begin(), rows.end(), [](const GrantRow& a, const GrantRow& b) {
    // The name decides first and the capability only breaks ties, so rows of two apps sharing a
    // display name interleave by capability; stable_sort keeps fully equal rows in input order.
    if (a.name != b.name) return a.name < b.name;
    return a.capability < b.capability;
  });
  return rows;
}

}  // namespace corvella::core
