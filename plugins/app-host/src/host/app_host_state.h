// The shell-wide state of the app-host component: configuration, state-file paths and the
// values the commands share, each behind its own lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "application/application.h"
#include "apps/catalog_cache.h"
#include "apps/user_apps.h"  // core: user-made apps
#include "base/poison_lock.h"
#include "bridge/app_window_session.h"
#include "host/host_config.h"
#include "host/pending_sign_ins.h"
#include "links/handoff_token.h"

namespace corvella::apphost {

enum class GrantState { kGranted = 0, kDenied = 1 };

// The app account the launcher last reported.
struct AppAccountState {
  enum class Kind { kUnknown, kNone, kAccount };
  Kind kind = Kind::kUnknown;
  std::string id;  // only for kAccount
  bool operator==(const AppAccountState&) const = default;
};

// Apps in the order they were last opened, most recent first; bounded only where the platform
// keeps few windows.
struct RecentApps {
  std::optional<std::size_t> capacity;
  std::deque<std::string> slugs;
};

using GrantKey = std::pair<std::string, std::string>;  // (slug, capability id)

struct AppHostState {
  HostConfig config;
  std::optional<std::filesystem::path> catalog_cache_path;
  std::optional<std::filesystem::path> grants_path;
  std::optional<std::filesystem::path> app_account_path;
  std::optional<std::filesystem::path> handoff_path;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  core::PoisonMutex<RecentApps> recent_apps;
  core::PoisonMutex<std::map<std::string, core::BridgeSession>> sessions;  // the bridge-state lock
  core::PoisonMutex<std::map<std::string, std::uint64_t>> window_tokens;
  std::atomic<std::uint64_t> token_counter{1};
  core::PoisonMutex<PendingSignIns> pending_sign_ins;
  core::PoisonLock window_open;
  core::PoisonMutex<core::CatalogCache> catalog;  // the catalog lock
  core::PoisonMutex<core::UserAppMap> user_apps;
  core::PoisonMutex<std::map<GrantKey, GrantState>> grants;  // the grants lock
  core::PoisonMutex<AppAccountState> app_account;
  core::PoisonMutex<std::optional<core::HandoffValue>> handoff;
  bool fresh_install = false;
};

// The state registered by the set-up; a lookup before the set-up is a programming error.
AppHostState& app_host_state(const fw::App& app);

// A copy of the account; unknown when its lock is poisoned.
AppAccountState current_account(AppHostState& state);

// The slugs of the open app windows, most recent first; empty when the lock is poisoned.
std::deque<std::string> open_app_windows(AppHostState& state);

}  // namespace corvella::apphost
