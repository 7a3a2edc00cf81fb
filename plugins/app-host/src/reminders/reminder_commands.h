// The launcher keeps the shell's reminders in step with its signed-in account: it reports its
// state and learns whether fresh schedules are wanted (reminders_status), and hands over the
// schedules of all apps (reminders_replace).
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

// Args signedIn, wanted, answered (optional booleans), permission, user (optional texts).
// Answers {"supported","count","wantsRefresh","next"}.
CommandAnswer reminders_status(CommandCall& call);

// Args apps: an array of {app, schedules, late}. Answers the number of slots expanded.
CommandAnswer reminders_replace(CommandCall& call);

}  // namespace corvella::apphost
