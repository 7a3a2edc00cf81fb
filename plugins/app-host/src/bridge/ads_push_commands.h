// Ads and push: the launcher's shared code asks for them; this shell has neither and answers so.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer set_ads(CommandCall& call);
CommandAnswer ad_privacy(CommandCall& call);
CommandAnswer show_rewarded_ad(CommandCall& call);
CommandAnswer push_registered(CommandCall& call);

}  // namespace corvella::apphost
