// Under an AppImage nothing installs the shell, so every start makes the desktop send corvella://
// links to the AppImage that is running: the handler entry, then the user's mimeapps.list.
#pragma once

#include "application/application.h"

namespace corvella::apphost {

// Prints its failures on standard error and never fails.
void register_url_scheme_for_appimage(const fw::App& app);

}  // namespace corvella::apphost
