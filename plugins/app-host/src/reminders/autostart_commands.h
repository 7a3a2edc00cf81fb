// Start at login, as the launcher's settings read and switch it.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer autostart_state(CommandCall& call);
CommandAnswer set_autostart(CommandCall& call);

}  // namespace corvella::apphost
