/*
 * Keeps the newest unused input; take spends it only up to kLasts after that input and at least
 * kSpacing after the previous step.
 */
#include "windows/user_activation.h"

namespace corvella::core {

void UserActivation::note_input(Instant at) {
  if (!unused_input_ || at > *unused_input_) unused_input_ = at;
}

bool UserActivation::take(Instant at) {
  if (!unused_input_ || at - *unused_input_ > kLasts) return false;
  if (last_step_ && at - *last_step_ < kSpacing) return false;
  unused_input_.reset();
  last_step_ = at;
  return true;
}

}  // namespace corvella::core
