// The account signed in to the launcher, which app windows' storage is tied to.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

// Answers once the app windows of the old account are closed, without holding a command worker
// meanwhile.
CommandAnswer app_account(CommandCall& call);

// Hides the open app windows at once and closes them 2.5 s later, holding the window-open lock
// throughout so no app window is opened meanwhile. Blocks for those 2.5 s: call it on a thread of
// its own, never on a command worker.
void close_app_windows_after_account_change(fw::App& app);

}  // namespace corvella::apphost
