// A window's own menu bar built from a menu model; items are shown with their texts as they are
// (no mnemonics), accelerators act while the window has the focus.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "windows/menu_model.h"

namespace corvella::fw {

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
};

// "CmdOrCtrl+Shift+H", "Alt+Left", "F11", "CmdOrCtrl+1": modifiers CmdOrCtrl (Control on this
// system), Ctrl, Control, Shift and Alt joined by "+", then one key by its character or name.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// Builds the bar and adds its accelerators to the window. Activating an item calls `on_activate`
// with the item's identifier on the main thread. Main thread only.
GtkWidget* build_menu_bar(GtkWindow* window, const std::vector<core::Menu>& menus,
                          std::function<void(const std::string& id)> on_activate);

}  // namespace corvella::fw
