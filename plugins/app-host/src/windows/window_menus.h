// The menu bars of app and tool windows and what their items do.
#pragma once

#include <string>

#include "application/application.h"
#include "apps/app_record.h"

namespace corvella::apphost {

// Gives the window being built its menu bar: File, View and the app's own menu.
void set_window_menu(fw::WindowOptions& options, const std::string& name,
                     const core::Presentation& presentation);

// Performs the action of an activated menu item; malformed identifiers, windows that have gone
// and every failure inside an action are passed over silently. Main thread.
void on_menu_event(const fw::App& app, const std::string& id);

}  // namespace corvella::apphost
