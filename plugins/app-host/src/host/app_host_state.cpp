/*
 * Reaches the component's shared state and reads two of its locked values as copies, so callers
 * hold no lock once these return.
 */
#include "host/app_host_state.h"

#include <cstdio>
#include <cstdlib>

namespace corvella::apphost {

AppHostState& app_host_state(const fw::App& app) {
  auto state = app.state<AppHostState>();
  if (!state) {
    std::fputs("app-host: the state was looked up before the set-up registered it\n", stderr);
    std::abort();
  }
  return *state;
}

}  // namespace corvella::apphost

namespace corvella::apphost {

AppAccountState current_account(AppHostState& state) {
  auto held = state.app_account.lock();
  // A poisoned lock gives the default value, whose kind is kUnknown.
  if (!held) return {};
  return held.value().get();
}

std::deque<std::string> open_app_windows(AppHostState& state) {
  auto held = state.recent_apps.lock();
  if (!held) return {};
  return held.value()->slugs;
}

}  // namespace corvella::apphost
