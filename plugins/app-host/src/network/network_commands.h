// The launcher's requests to the maker's services, sent by the shell.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer shell_fetch_command(CommandCall& call);

}  // namespace corvella::apphost
