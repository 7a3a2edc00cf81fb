// The launcher's half of the brokered app sign-in, and the development-app command it never
// gets.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer take_app_sign_in(CommandCall& call);
CommandAnswer finish_app_sign_in(CommandCall& call);
CommandAnswer open_dev_app(CommandCall& call);

}  // namespace corvella::apphost
