/*
 * Builds a window's menus from its label and the app's presentation, packing the label, an action
 * and an extra word into each item's identifier so that a chosen item can be parsed back to its
 * window and action. The same file writes the scripts those actions run in pages, and turns the
 * href of a link row or tab into the address to open, with rules that depend on the kind of window
 * the label names.
 */
#include "windows/window_menu.h"

#include <algorithm>
#include <array>

#include "base/script_text.h"
#include "base/text_rules.h"

namespace corvella::core {
namespace {

constexpr std::array<std::string_view, 6> kLauncherTabs = {"home",  "apps",   "tools",
                                                           "games", "search", "settings"};
constexpr std::size_t kTabsWithAccelerator = 9;

// An entry built from empty braces serves as the separator between groups of items.
MenuEntry separator() { return {}; }

Menu file_menu(std::string_view label) {
  return {"File",
          {{"Find an app\u2026", menu_item_id(label, "launcher", "search"), "CmdOrCtrl+K"},
           {"Show Corvella", menu_item_id(label, "launcher", "home"), "CmdOrCtrl+Shift+H"},
           separator(),
           {"Close window", menu_item_id(label, "close", ""), "CmdOrCtrl+W"},
           separator(),
           {"Quit", menu_item_id(label, "quit", ""), "CmdOrCtrl+Q"}}};
}

Menu view_menu(std::string_view label) {
  return {"View",
          {{"Reload", menu_item_id(label, "reload", ""), "CmdOrCtrl+R"},
           separator(),
           {"Back", menu_item_id(label, "back", ""), "Alt+Left"},
           {"Forward", menu_item_id(label, "forward", ""), "Alt+Right"},
           separator(),
           {"Full screen", menu_item_id(label, "fullscreen", ""), "F11"}}};
}

Menu app_menu(std::string_view label, std::string_view app_name, const Presentation& presentation) {
  // A name made only of white space gives "App"; any other name is kept as given, untrimmed.
  Menu menu{trim_white_space(app_name).empty() ? "App" : std::string(app_name), {}};
  for (const auto& row : presentation.menu)
    menu.entries.push_back({row.label, menu_item_id(label, "row", row.id), ""});
  // A separator goes between rows and tabs only when both are present.
  if (!presentation.menu.empty() && !presentation.tabs.empty()) menu.entries.push_back(separator());
  for (std::size_t i = 0; i < presentation.tabs.size(); ++i) {
    const auto& tab = presentation.tabs[i];
    // Index 0 gets CmdOrCtrl+1 and index 8 gets CmdOrCtrl+9; from index 9 on the accelerator is
    // empty and the tab is reached only through the menu.
    std::string accelerator =
        i < kTabsWithAccelerator ? "CmdOrCtrl+" + std::to_string(i + 1) : std::string();
    menu.entries.push_back({tab.label, menu_item_id(label, "tab", tab.id), accelerator});
  }
  // Without rows or tabs there is nothing to set apart, so the menu does not start with a
  // separator.
  if (!menu.entries.empty()) menu.entries.push_back(separator());
  // The label is parsed again here, so a tool window's menu has no Permissions item; the item
  // opens the launcher's settings tab.
  if (parse_window_label(label).is_app())
    menu.entries.push_back({"Permissions", menu_item_id(label, "launcher", "settings"), ""});
  menu.entries.push_back({"Open in browser", menu_item_id(label, "browser", ""), ""});
  return menu;
}

std::string call_script(std::string_view before, std::string_view value, std::string_view after) {
  return std::string(before) + script_string_literal(value) + std::string(after);
}

}  // namespace

// Example: label "notes", action "tab" and extra "x" give "cv|notes|tab|x"; an empty extra still
// leaves the trailing bar.
std::string menu_item_id(std::string_view label, std::string_view action, std::string_view extra) {
  std::string id = "cv|";
  id.append(label).append("|").append(action).append("|").append(extra);
  return id;
}

std::optional<MenuActivation> parse_menu_item_id(std::string_view id) {
  std::array<std::string_view, 4> pieces;
  // Each round cuts off the text up to the next bar; only the fourth piece may end without one.
  // "cv|a|b" fails in the third round, "cv|a|b|" gives an empty extra, and in "cv|a|b|c|d" the "d"
  // is dropped.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::size_t bar = id.find('|');
    if (bar == std::string_view::npos && i + 1 < pieces.size()) return std::nullopt;
    pieces[i] = id.substr(0, bar);
    id = bar == std::string_view::npos ? std::string_view() : id.substr(bar + 1);
  }
  if (pieces[0] != "cv") return std::nullopt;
  return MenuActivation{std::string(pieces[1]), std::string(pieces[2]), std::string(pieces[3])};
}

std::vector<Menu> window_menu_model(std::string_view label, std::string_view app_name,
                                    const Presentation& presentation) {
  std::vector<Menu> menus{file_menu(label)};
  // The launcher's menu bar has only File and the app menu.
  if (label != kLauncherLabel) menus.push_back(view_menu(label));
  menus.push_back(app_menu(label, app_name, presentation));
  return menus;
}

bool is_launcher_tab(std::string_view word) {
  return std::find(kLauncherTabs.begin(), kLauncherTabs.end(), word) != kLauncherTabs.end();
}

std::string launcher_tab_script(std::string_view tab) {
  return call_script("window.dispatchEvent(new CustomEvent('corvella:launcher-tab',{detail:", tab,
                     "}))");
}

std::string menu_row_event_script(std::string_view id) {
  return call_script("window.dispatchEvent(new CustomEvent('corvella:menu',{detail:{id:", id,
                     "}}))");
}

std::string menu_section_script(std::string_view id) {
  return call_script("window.__corvellaMenu&&window.__corvellaMenu(", id, ")");
}

std::string tab_event_script(std::string_view id) {
  return call_script("window.dispatchEvent(new CustomEvent('corvella:tab',{detail:{id:", id,
                     "}}))");
}

// The hook's false, also when it throws, lets history.back() run; true stops it.
std::string menu_back_script() { return std::string(kMenuBackHook) + "||history.back()"; }

std::optional<Url> menu_link_url(const ShellDomains& domains, const WindowKind& window,
                                 std::string_view href,
                                 std::optional<std::string_view> current_url) {
  // "//host/x" would leave the origin, so it is refused along with anything not starting with "/";
  // windows without a slug (launcher, none) open nothing.
  if (!href.starts_with("/") || href.starts_with("//") || !window.slug) return std::nullopt;
  // An app window needs no current page: the path always goes onto the app's own origin.
  if (window.is_app()) return app_open_url(domains.apps_domain, *window.slug, href);
  if (!window.is_tool() || !current_url) return std::nullopt;
  const auto base = parse_url(*current_url);
  if (!base) return std::nullopt;
  // The href is resolved against the current page, then must keep that page's origin and pass the
  // site's page check.
  auto resolved = parse_url(href, &*base);
  if (!resolved || resolved->origin() != base->origin()) return std::nullopt;
  if (!is_dev_page_url(domains.site_domain, false, *resolved)) return std::nullopt;
  return resolved;
}

}  // namespace corvella::core
