// The launcher's crash commands: read the cleaned crash log, confirm records, drop the log.
#pragma once

#include <string_view>

#include "host/app_host_state.h"
#include "host/command_call.h"
#include "records/crash_record.h"

namespace corvella::apphost {

// Launcher only. The log is read, cleaned and written back before the answer.
CommandAnswer crash_records(CommandCall& call);  // the records, at most 20
CommandAnswer crash_done(CommandCall& call);     // ids: the records to forget; null
CommandAnswer crash_clear(CommandCall& call);    // null

// The same bodies with the crash log settings given instead of the process's own (nullptr: no
// data folder at start).
CommandAnswer crash_records_with(CommandCall& call, const core::CrashLogSettings* settings);
CommandAnswer crash_done_with(CommandCall& call, const core::CrashLogSettings* settings);
CommandAnswer crash_clear_with(CommandCall& call, const core::CrashLogSettings* settings);

// Whether an app may be named to the launcher: "built" and "launcher", and every app the shell
// knows whose presentation is not marked secure.
bool is_reported_app(AppHostState& state, std::string_view app);

}  // namespace corvella::apphost
