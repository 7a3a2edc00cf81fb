// Bodies of the small launcher commands that answer at once.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer list_apps(CommandCall& call);
CommandAnswer set_handoff(CommandCall& call);
CommandAnswer set_app_title(CommandCall& call);
CommandAnswer set_appearance(CommandCall& call);
CommandAnswer set_theme_colors(CommandCall& call);
CommandAnswer take_missed_link(CommandCall& call);
CommandAnswer take_auth_callback(CommandCall& call);

}  // namespace corvella::apphost
