// What the launcher learns about the shell it runs in.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer shell_info(CommandCall& call);

}  // namespace corvella::apphost
