// Pages of the maker's site that the launcher opens in the system browser.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer open_external(CommandCall& call);

}  // namespace corvella::apphost
