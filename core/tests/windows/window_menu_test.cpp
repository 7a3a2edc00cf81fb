/*
 * Pins the per-window menu model, where items carry ids of the form cv|label|action|extra. Every
 * app window gets File and View menus, and a third menu titled with the app's name that lists the
 * page's rows and tabs. The tests also cover how an id splits back into its parts, the scripts a
 * menu choice runs in the page, and which page links a menu may open for each kind of window.
 */
#include "windows/window_menu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

// App windows live on subdomains of apps_domain, such as notes.corvella.page; tool pages live on
// site_domain.
constexpr ShellDomains kDomains{.apps_domain = "corvella.page", .site_domain = "corvella.app"};

// A row with only its id and kind set; the "Row <id>" text keeps expected strings readable.
PresentationRow row(std::string id, RowKind kind = RowKind::kEvent) {
  return {id, "Row " + id, kind, std::nullopt, std::nullopt};
}

PresentationTab tab(std::string id) { return {id, "Tab " + id, "home", TabKind::kEvent, {}}; }

// The third menu as (text, id, accelerator) triples, a separator written as "-".
std::vector<std::string> third_menu(std::string_view label, std::string_view name,
                                    const Presentation& presentation) {
  std::vector<std::string> out;
  const auto menus = window_menu_model(label, name, presentation);
  // menus.back() is the app's own menu only when there are three menus; for the launcher, which
  // has two, it would be View.
  out.push_back("title:" + menus.back().title);
  for (const auto& entry : menus.back().entries) {
    // Each entry reads text|id|accelerator, so "Row a|cv|notes|row|a|" is the text "Row a", the id
    // "cv|notes|row|a" and no accelerator.
    out.push_back(entry.is_separator() ? "-"
                                       : entry.text + "|" + entry.id + "|" + entry.accelerator);
  }
  return out;
}

TEST(WindowMenuTest, FileAndViewMenus) {
  const auto menus = window_menu_model("notes", "Notes", Presentation{});
  ASSERT_EQ(menus.size(), 3u);
  // A default-built entry {} is a separator. An id ending in "|" has an empty extra field.
  EXPECT_EQ(menus[0], (Menu{"File",
                            {{"Find an app\u2026", "cv|notes|launcher|search", "CmdOrCtrl+K"},
                             {"Show Corvella", "cv|notes|launcher|home", "CmdOrCtrl+Shift+H"},
                             {},
                             {"Close window", "cv|notes|close|", "CmdOrCtrl+W"},
                             {},
                             {"Quit", "cv|notes|quit|", "CmdOrCtrl+Q"}}}));
  EXPECT_EQ(menus[1], (Menu{"View",
                            {{"Reload", "cv|notes|reload|", "CmdOrCtrl+R"},
                             {},
                             {"Back", "cv|notes|back|", "Alt+Left"},
                             {"Forward", "cv|notes|forward|", "Alt+Right"},
                             {},
                             {"Full screen", "cv|notes|fullscreen|", "F11"}}}));
  // The launcher window gets no third menu.
  EXPECT_EQ(window_menu_model("_launcher", "Corvella", Presentation{}).size(), 2u);
}

TEST(WindowMenuTest, TheAppsOwnMenu) {
  Presentation rows_only;
  rows_only.menu = {row("a"), row("b"), row("c")};
  Presentation five_tabs;
  five_tabs.tabs = {tab("t1"), tab("t2"), tab("t3"), tab("t4"), tab("t5")};
  Presentation both;
  both.menu = {row("a")};
  both.tabs = {tab("t1"), tab("t2")};
  struct Case {
    std::string label;
    std::string name;
    Presentation presentation;
    std::vector<std::string> expected;
  };
  // Rows come first, then tabs. Tabs take CmdOrCtrl+1, +2 and so on in order. A separator parts
  // rows from tabs only when both exist. A blank name becomes "App", while a non-blank name is
  // kept untrimmed.
  const Case cases[] = {
      {"notes",
       "Notes",
       rows_only,
       {"title:Notes", "Row a|cv|notes|row|a|", "Row b|cv|notes|row|b|", "Row c|cv|notes|row|c|",
        "-", "Permissions|cv|notes|launcher|settings|", "Open in browser|cv|notes|browser||"}},
      {"notes",
       "Notes",
       Presentation{},
       {"title:Notes", "Permissions|cv|notes|launcher|settings|",
        "Open in browser|cv|notes|browser||"}},
      {"notes",
       "Notes",
       five_tabs,
       {"title:Notes", "Tab t1|cv|notes|tab|t1|CmdOrCtrl+1", "Tab t2|cv|notes|tab|t2|CmdOrCtrl+2",
        "Tab t3|cv|notes|tab|t3|CmdOrCtrl+3", "Tab t4|cv|notes|tab|t4|CmdOrCtrl+4",
        "Tab t5|cv|notes|tab|t5|CmdOrCtrl+5", "-", "Permissions|cv|notes|launcher|settings|",
        "Open in browser|cv|notes|browser||"}},
      {"notes",
       "Notes",
       both,
       {"title:Notes", "Row a|cv|notes|row|a|", "-", "Tab t1|cv|notes|tab|t1|CmdOrCtrl+1",
        "Tab t2|cv|notes|tab|t2|CmdOrCtrl+2", "-", "Permissions|cv|notes|launcher|settings|",
        "Open in browser|cv|notes|browser||"}},
      // A tool window has no "Permissions".
      {"_tool-planner",
       "Planner",
       rows_only,
       {"title:Planner", "Row a|cv|_tool-planner|row|a|", "Row b|cv|_tool-planner|row|b|",
        "Row c|cv|_tool-planner|row|c|", "-", "Open in browser|cv|_tool-planner|browser||"}},
      {"notes",
       "   ",
       Presentation{},
       {"title:App", "Permissions|cv|notes|launcher|settings|",
        "Open in browser|cv|notes|browser||"}},
      {"notes",
       "  My_Notes  ",
       Presentation{},
       {"title:  My_Notes  ", "Permissions|cv|notes|launcher|settings|",
        "Open in browser|cv|notes|browser||"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(third_menu(c.label, c.name, c.presentation), c.expected) << c.label << c.name;
  }
}

TEST(WindowMenuTest, ItemIdentifiersSplitBack) {
  struct Case {
    std::string id;
    std::optional<std::vector<std::string>> pieces;
  };
  // An id needs the "cv" prefix and three fields after it. Anything past the third field is
  // dropped, so "a|more|pieces" yields "a". "cv|notes|reload" lacks the extra field and fails.
  const Case cases[] = {
      {"cv|notes|reload|", std::vector<std::string>{"notes", "reload", ""}},
      {"cv|_tool-planner|launcher|search",
       std::vector<std::string>{"_tool-planner", "launcher", "search"}},
      {"cv|notes|row|a|more|pieces", std::vector<std::string>{"notes", "row", "a"}},
      {"cv|notes|reload", std::nullopt},
      {"xx|notes|reload|", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_menu_item_id(c.id);
    ASSERT_EQ(got.has_value(), c.pieces.has_value()) << c.id;
    if (got) {
      EXPECT_EQ((std::vector<std::string>{got->label, got->action, got->extra}), *c.pieces);
    }
  }
}

TEST(WindowMenuTest, ScriptsCarryValuesAsJsonLiterals) {
  EXPECT_EQ(launcher_tab_script("home"),
            "window.dispatchEvent(new CustomEvent('corvella:launcher-tab',{detail:\"home\"}))");
  // The detail is a double-quoted JSON literal, so the input's double quote comes out as \" and
  // its single quote stays as is. The whole input stays inside the string.
  EXPECT_EQ(menu_row_event_script("x'\");alert(1)//"),
            "window.dispatchEvent(new CustomEvent('corvella:menu',{detail:{id:"
            "\"x'\\\");alert(1)//\"}}))");
  EXPECT_EQ(menu_section_script("today"),
            "window.__corvellaMenu&&window.__corvellaMenu(\"today\")");
  EXPECT_EQ(tab_event_script("t1"),
            "window.dispatchEvent(new CustomEvent('corvella:tab',{detail:{id:\"t1\"}}))");
  // When the hook expression is falsy, the script falls back to history.back().
  EXPECT_EQ(menu_back_script(), std::string(kMenuBackHook) + "||history.back()");
  EXPECT_TRUE(is_launcher_tab("settings"));
  EXPECT_FALSE(is_launcher_tab("profile"));
}

TEST(WindowMenuTest, LinkAddresses) {
  const auto app = parse_window_label("notes");
  const auto tool = parse_window_label("_tool-planner");
  const auto launcher = parse_window_label("_launcher");
  const std::string tool_page = "https://corvella.app/planner?_cv=x";
  struct Case {
    const WindowKind* window;
    std::string href;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {&app, "/today?x=1", "https://notes.corvella.page/today?from=shell&x=1"},
      {&app, "//evil.example/", std::nullopt},
      {&app, "today", std::nullopt},
      {&app, "/../x", std::nullopt},
      {&tool, "/planner/week", "https://corvella.app/planner/week"},
      {&tool, "/\\evil.example/", std::nullopt},
      {&launcher, "/home", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = menu_link_url(kDomains, *c.window, c.href, tool_page);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.href;
    if (got) {
      EXPECT_EQ(got->href(), *c.expected);
    }
  }
  // A tool window with no current page has nothing to resolve against; a page on another port is
  // refused too.
  EXPECT_FALSE(menu_link_url(kDomains, tool, "/x", std::nullopt));
  EXPECT_FALSE(menu_link_url(kDomains, tool, "/x", "https://corvella.app:8443/planner"));
}

}  // namespace
}  // namespace corvella::core
