/*
 * Looks up the launcher by its label and brings it forward when it exists.
 */
#include "windows/launcher_window.h"

namespace corvella::apphost {

void show_launcher(const fw::App& app) {
  auto window = app.window(kLauncherLabel);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->focus();
}

}  // namespace corvella::apphost
