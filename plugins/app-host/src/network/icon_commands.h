// The launcher's icon commands: an app's icon for its lists, and icons it offers back.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

// Waits for the network: runs on a thread of its own.
CommandAnswer app_icon(CommandCall& call);
CommandAnswer keep_icon(CommandCall& call);

}  // namespace corvella::apphost
