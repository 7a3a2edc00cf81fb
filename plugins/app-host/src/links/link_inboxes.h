// Links the router keeps for the launcher until the launcher takes them; each is registered as
// a state of its own by the set-up.
#pragma once

#include <optional>
#include <string>

#include "base/poison_lock.h"

namespace corvella::apphost {

// The newest sign-in callback link, until the launcher takes it.
struct AuthInbox {
  core::PoisonMutex<std::optional<std::string>> link;
};

// The slug of the newest app link the shell could not open, until the launcher takes it.
struct MissedLinkInbox {
  core::PoisonMutex<std::optional<std::string>> slug;
};

}  // namespace corvella::apphost
