// Wiping what the device's web views keep after the user's account was deleted.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

// Empties the user-made apps, closes every window but the launcher and clears all website data;
// answers once the web engine reports the data gone, or after a few seconds without its report
// (with one line on standard error). Waits: runs on a thread of its own.
CommandAnswer clear_device(CommandCall& call);

}  // namespace corvella::apphost
