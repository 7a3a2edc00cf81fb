// The launcher's catalogue, kept by the shell between runs.
#pragma once

#include "host/command_call.h"

namespace corvella::apphost {

CommandAnswer catalog_keep(CommandCall& call);
CommandAnswer catalog_cached(CommandCall& call);

}  // namespace corvella::apphost
