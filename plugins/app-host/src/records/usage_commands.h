// The launcher's usage commands: hand out the daily usage records, confirm them, drop them all.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

// Launcher only.
CommandAnswer usage_records(CommandCall& call);  // the handed-out records, at most 200
CommandAnswer usage_done(CommandCall& call);     // ids: the records to forget; null
CommandAnswer usage_clear(CommandCall& call);    // null, always

}  // namespace corvella::apphost
