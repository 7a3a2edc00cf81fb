// The tools' session: the launcher's sign-in turned into the site's session cookie, which every
// tool window sends, and taken away again. The cookie store is the only record of it.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

// These wait on the site and on the cookie store: each runs on a thread of its own.
CommandAnswer tool_sign_in(CommandCall& call);
CommandAnswer tool_sign_out(CommandCall& call);
CommandAnswer tool_session_state(CommandCall& call);

}  // namespace corvella::apphost
