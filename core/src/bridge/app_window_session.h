// What the shell keeps for the bridge of one app window: the app, the capabilities it declared
// when the window was built, the shell's version and platform, and the window's rate counters.
// The app-host state holds one per open app window under the bridge-state lock.
#pragma once

#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/app_slug.h"
#include "bridge/bridge_checks.h"
#include "shell/host_config_types.h"
#include "shell/shell_version.h"

namespace corvella::core {

struct BridgeSession {
  std::string apps_domain;
  std::string site_domain;
  AppSlug slug;  // the window's label
  // Registry ids (views into the static registry), fixed when the window was built: later
  // changes of the catalogue or of user-made apps do not reach an open window.
  std::set<std::string_view, std::less<>> declared;
  BridgeRateWindow rate;
  BridgePageMemo page;
  ShellVersion shell_version;
  ShellPlatform platform = ShellPlatform::kLinux;

  bool declares(std::string_view capability_id) const { return declared.contains(capability_id); }
};

// The session of a new app window. Of the device entries only "device:" followed by the id of a
// declarable registry record counts; anything else is left out without a report.
BridgeSession new_bridge_session(std::string_view apps_domain, std::string_view site_domain,
                                 const AppSlug& slug, ShellPlatform platform,
                                 const ShellVersion& version,
                                 std::span<const std::string> device_entries);

// What the checks read of a session. The result refers to the session, which must outlive it;
// the checks keep the page they judge in the session's page memo.
BridgeSessionFacts bridge_session_facts(BridgeSession& session);

// The declared ids in byte order.
std::vector<std::string> declared_capability_names(const BridgeSession& session);

// Each id as its device entry: "device:" + id, in the same order.
std::vector<std::string> device_entry_names(std::span<const std::string> capability_ids);

// True when some entry is exactly "device:" + id.
bool has_device_entry(std::span<const std::string> device_entries, std::string_view capability_id);

}  // namespace corvella::core
