// The application's set-up hook and the callbacks it ties into the desktop.
#pragma once

#include <string>
#include <vector>

#include "application/application.h"
#include "desktop/tray.h"

namespace corvella::app {

// Runs once on the main thread after every component is set up. Only a failure to build the
// launcher window is returned; every other step reports on standard error and goes on.
fw::Status setup(fw::App& app);

void on_second_launch(fw::App& app, std::vector<std::string> args, std::string working_dir);
void on_tray_menu_event(fw::App& app, const std::string& item_id);
void on_tray_icon_event(fw::App& app, const fw::TrayIconEvent& event);

// True when one of the program's arguments, its own name included, is exactly "--background".
bool starts_in_background(const std::vector<std::string>& args);

}  // namespace corvella::app
