/*
 * Builds a GTK menu bar from the menu model, with one shared activation callback that each item
 * calls with its own identifier. Accelerator strings are parsed into a key and modifiers and
 * registered on one accelerator group attached to the window.
 */
#include "windows/menu_bar.h"

#include <memory>

#include "base/gobject_ptr.h"

namespace corvella::fw {
namespace {

using ActivateFn = std::function<void(const std::string&)>;

struct ItemBinding {
  std::shared_ptr<const ActivateFn> on_activate;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  // A copy: the action may destroy the window and with it this item's binding.
  auto binding = *static_cast<ItemBinding*>(data);
  // An empty callback is skipped, so activating an item then does nothing.
  if (*binding.on_activate) (*binding.on_activate)(binding.id);
}

std::optional<GdkModifierType> modifier_of(std::string_view word) {
  // Four spellings all mean Control; any other word, for instance "Super", makes the whole
  // accelerator unparsable.
  if (word == "CmdOrCtrl" || word == "Ctrl" || word == "Control" || word == "CommandOrControl")
    return GDK_CONTROL_MASK;
  if (word == "Shift") return GDK_SHIFT_MASK;
  if (word == "Alt") return GDK_MOD1_MASK;
  return std::nullopt;
}

guint key_of(std::string_view word) {
  // A single character is looked up by its code and lowered, so "H" and "h" give the same key;
  // longer words are key names such as "F11" or "Left".
  if (word.size() == 1) return gdk_keyval_to_lower(gdk_unicode_to_keyval(word[0]));
  return gdk_keyval_from_name(std::string(word).c_str());
}

GtkWidget* build_item(const core::MenuEntry& entry, GtkAccelGroup* accelerators,
                      const std::shared_ptr<const ActivateFn>& on_activate) {
  if (entry.is_separator()) return gtk_separator_menu_item_new();
  // Plain labels: an underscore in an app's text is shown, never taken for a mnemonic.
  GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
  g_signal_connect_data(
      item, "activate", G_CALLBACK(on_item_activate), new ItemBinding{on_activate, entry.id},
      [](gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); }, GConnectFlags(0));
  if (auto accelerator = parse_accelerator(entry.accelerator)) {
    gtk_widget_add_accelerator(item, "activate", accelerators, accelerator->key,
                               accelerator->modifiers, GTK_ACCEL_VISIBLE);
  }
  return item;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Accelerator accelerator;
  while (true) {
    // The search starts after the first character so that a leading "+" is the key: "CmdOrCtrl++"
    // yields Control and "+", since the remainder "+" has no later plus.
    const std::size_t plus = text.find('+', 1);
    if (plus == std::string_view::npos) break;
    auto modifier = modifier_of(text.substr(0, plus));
    if (!modifier) return std::nullopt;
    accelerator.modifiers = GdkModifierType(accelerator.modifiers | *modifier);
    text.remove_prefix(plus + 1);
  }
  accelerator.key = key_of(text);
  // A key name GDK does not know is refused here.
  if (accelerator.key == 0 || accelerator.key == GDK_KEY_VoidSymbol) return std::nullopt;
  return accelerator;
}

GtkWidget* build_menu_bar(GtkWindow* window, const std::vector<core::Menu>& menus,
                          std::function<void(const std::string& id)> on_activate) {
  // One callback shared by every item's binding, kept alive by them after this function returns.
  auto shared = std::make_shared<const ActivateFn>(std::move(on_activate));
  auto accelerators = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  // The window holds its own reference to the group; the local one is dropped on return.
  gtk_window_add_accel_group(window, accelerators.get());
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& menu : menus) {
    GtkWidget* title = gtk_menu_item_new_with_label(menu.title.c_str());
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators.get());
    for (const auto& entry : menu.entries)
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu), build_item(entry, accelerators.get(), shared));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

}  // namespace corvella::fw
