// The shell's own component inside the framework.
#pragma once

#include "application.h"
#include "host_config.h"

namespace corvella::apphost {

inline constexpr const char* kBridgeScheme = "corvella-bridge";

fw::Component app_host_component(HostConfig config);

}  // namespace corvella::apphost
