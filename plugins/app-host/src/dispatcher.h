// The one command handler of the app-host component.
#pragma once

#include "application.h"

namespace corvella::apphost {

// False only for a name outside the command table; every known call is answered exactly once.
bool dispatch_command(fw::App& app, fw::Invocation call);

}  // namespace corvella::apphost
