// The launcher's commands for app and tool windows.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer open_app(CommandCall& call);
CommandAnswer show_app(CommandCall& call);
CommandAnswer hide_app(CommandCall& call);
CommandAnswer close_app(CommandCall& call);
CommandAnswer open_tool(CommandCall& call);

}  // namespace corvella::apphost
