// The one command handler of the app-host component.
#pragma once

#include <string_view>
#include <vector>

#include "application/application.h"

namespace corvella::apphost {

// False only for a name outside the command table; every known call is answered exactly once,
// synchronous commands before this returns, the others from a task of the async run time.
bool dispatch_command(fw::App& app, fw::Invocation call);

// Exact, byte-for-byte membership of the command table.
bool is_app_host_command(std::string_view name);

// The names of the command table, in its order.
std::vector<std::string_view> app_host_command_names();

}  // namespace corvella::apphost
