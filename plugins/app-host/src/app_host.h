// The shell's own component inside the framework.
#pragma once

#include "application/application.h"
#include "host/host_config.h"

namespace corvella::apphost {

inline constexpr const char* kBridgeScheme = "corvella-bridge";

fw::Component app_host_component(HostConfig config);

}  // namespace corvella::apphost
