// The launcher's own sign-in through the system browser.
#pragma once

#include <string_view>

#include "host/command_call.h"
#include "network/fetch_rules.h"

namespace corvella::apphost {

CommandAnswer open_sign_in(CommandCall& call);

// The normalised authorize URL when the text is the launcher's own authorize request on a trusted
// origin (client "home", redirect "corvella://auth/callback", no fragment); else nothing.
std::optional<std::string> launcher_authorize_url(std::string_view text,
                                                  const core::TrustedOrigins& origins);

}  // namespace corvella::apphost
