// Closing the app windows built under an account the launcher no longer reports: their storage
// belongs to the old account.
#pragma once

#include "application/application.h"

namespace corvella::apphost {

// Hides the open app windows at once and closes them 2.5 s later, holding the window-open lock
// throughout so no app window is opened meanwhile. Blocks for those 2.5 s: call it on a thread of
// its own, never on a command worker.
void close_app_windows_after_account_change(fw::App& app);

}  // namespace corvella::apphost
