// The account signed in to the launcher, which app windows' storage is tied to.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

// Answers once the app windows of the old account are closed, without holding a command worker
// meanwhile.
CommandAnswer app_account(CommandCall& call);

}  // namespace corvella::apphost
