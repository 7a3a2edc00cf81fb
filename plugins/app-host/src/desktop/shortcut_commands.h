// pin_shortcut: the launcher puts an app into the applications menu and onto the desktop.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

// Arguments "slug" and "name"; answers whether a shortcut was added. Waits for the icon and the
// files: run it on a thread of its own.
CommandAnswer pin_shortcut(CommandCall& call);

}  // namespace corvella::apphost
