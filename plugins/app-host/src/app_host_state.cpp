/*
 * Looks up the state the app-host set-up registered. If it is absent, it prints a message and
 * aborts, so a caller that gets a result always gets a usable reference.
 */
#include "app_host_state.h"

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
