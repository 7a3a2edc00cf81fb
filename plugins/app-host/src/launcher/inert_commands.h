// Commands of the shared launcher for features this shell does not have: a system account, a
// push service and an operating-system notification permission. They check their caller and
// arguments and give fixed answers, so the launcher concludes there is nothing to do.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer push_signed_in(CommandCall& call);
CommandAnswer push_token(CommandCall& call);
CommandAnswer notify_permission(CommandCall& call);
CommandAnswer system_account(CommandCall& call);

// 1 to 254 bytes with no C0 or C1 control character.
bool is_system_account_name(std::string_view name);

}  // namespace corvella::apphost
