/*
 * Builds a window's bridge session from the device entries the window was built with, and turns a
 * session into the facts the bridge checks read. It also converts between capability ids and
 * "device:" entries. The facts refer to the session by reference and by pointer, so the session
 * must outlive every use of them.
 */
#include "bridge/app_window_session.h"

#include <algorithm>

#include "apps/capability_registry.h"

namespace corvella::core {

BridgeSession new_bridge_session(std::string_view apps_domain, std::string_view site_domain,
                                 const AppSlug& slug, ShellPlatform platform,
                                 const ShellVersion& version,
                                 std::span<const std::string> device_entries) {
  // The set drops a capability listed twice and keeps byte order, which declared_capability_names
  // relies on.
  std::set<std::string_view, std::less<>> declared;
  for (const std::string& entry : device_entries) {
    // An entry without the prefix is skipped silently; e.g. "device:nfc" looks up "nfc", and an
    // unknown or undeclarable id is skipped too.
    if (!std::string_view(entry).starts_with(kDeviceEntryPrefix)) continue;
    const CapabilitySpec* spec =
        find_capability(std::string_view(entry).substr(kDeviceEntryPrefix.size()));
    // The registry's own id is stored, not the entry's substring, so the view stays valid after
    // device_entries is gone.
    if (spec != nullptr && spec->declarable) declared.insert(spec->id);
  }
  return BridgeSession{
      .apps_domain = std::string(apps_domain),
      .site_domain = std::string(site_domain),
      .slug = slug,
      .declared = std::move(declared),
      .rate = BridgeRateWindow{},
      .page = BridgePageMemo{},
      .shell_version = version,
      .platform = platform,
  };
}

BridgeSessionFacts bridge_session_facts(BridgeSession& session) {
  return BridgeSessionFacts{
      .apps_domain = session.apps_domain,
      .slug = session.slug,
      .shell_version = session.shell_version,
      .platform = session.platform,
      .declares = [&session](std::string_view id) { return session.declares(id); },
      .page_memo = &session.page,
  };
}

std::vector<std::string> declared_capability_names(const BridgeSession& session) {
  return {session.declared.begin(), session.declared.end()};
}

std::vector<std::string> device_entry_names(std::span<const std::string> capability_ids) {
  std::vector<std::string> entries;
  entries.reserve(capability_ids.size());
  for (const std::string& id : capability_ids)
    entries.push_back(std::string(kDeviceEntryPrefix) + id);
  return entries;
}

bool has_device_entry(std::span<const std::string> device_entries, std::string_view capability_id) {
  return std::any_of(device_entries.begin(), device_entries.end(), [&](const std::string& entry) {
    return std::string_view(entry).starts_with(kDeviceEntryPrefix) &&
           std::string_view(entry).substr(kDeviceEntryPrefix.size()) == capability_id;
  });
}

}  // namespace corvella::core
