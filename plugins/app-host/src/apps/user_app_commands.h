// The launcher hands over the apps the signed-in person made themselves.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer set_user_apps(CommandCall& call);

}  // namespace corvella::apphost
