// A menu bar as plain data: menus of items and separators, each item with the identifier its
// activation reports and an accelerator text.
#pragma once

#include <string>
#include <vector>

namespace corvella::core {

// One entry of a menu: an item with its text, identifier and accelerator ("CmdOrCtrl+K",
// "Alt+Left", "F11"; empty for none), or a separator (all three empty).
struct MenuEntry {
  std::string text;
  std::string id;
  std::string accelerator;

  bool is_separator() const { return id.empty(); }
  bool operator==(const MenuEntry&) const = default;
};

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;

  bool operator==(const Menu&) const = default;
};

}  // namespace corvella::core
