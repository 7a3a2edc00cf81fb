// The shell-wide state of the app-host component.
#pragma once

#include <chrono>

#include "application.h"
#include "host_config.h"

namespace corvella::apphost {

struct AppHostState {
  HostConfig config;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// The state registered by the set-up; looking it up before the set-up is a programming error.
AppHostState& app_host_state(const fw::App& app);

}  // namespace corvella::apphost
