// Bodies of the launcher's grant commands: what the person allowed each app, and what the system
// itself allows (on this platform the system keeps no such store, so it allows everything).
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

// {slug, capability, state}: records "granted" or "denied", or removes the grant for null.
CommandAnswer set_grant(CommandCall& call);
// {"grants": [{slug, name, capability, label, state}, ...]} sorted by name, then capability.
CommandAnswer list_grants(CommandCall& call);
// {capability}: {"capability": capability, "state": "granted"}.
CommandAnswer request_access(CommandCall& call);
// {"access": [{"capability": "notification", "state": "granted"}]}.
CommandAnswer system_access(CommandCall& call);
// null; there are no system permission settings to open.
CommandAnswer open_permission_settings(CommandCall& call);

}  // namespace corvella::apphost
