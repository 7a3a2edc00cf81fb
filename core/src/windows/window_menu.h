// The menu bar of app and tool windows as a plain structure, the identifiers its items carry,
// and the scripts its actions run in pages. The framework turns the structure into widgets; the
// app-host component performs the actions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/app_record.h"
#include "links/app_origins.h"
#include "url/url.h"
#include "windows/menu_model.h"
#include "windows/window_label.h"

namespace corvella::core {

// "cv|<label>|<action>|<extra>".
std::string menu_item_id(std::string_view label, std::string_view action, std::string_view extra);

struct MenuActivation {
  std::string label;
  std::string action;
  std::string extra;
};

// The first four pieces of the identifier split at "|", the first being "cv"; nothing for fewer
// pieces or another prefix. Pieces after the fourth are ignored.
std::optional<MenuActivation> parse_menu_item_id(std::string_view id);

// File, View (not for the launcher's label) and the app's own menu, titled with the app's name
// (or "App" when the name is blank): its rows, its tabs (Ctrl+1 to Ctrl+9), "Permissions" (app
// windows only) and "Open in browser".
std::vector<Menu> window_menu_model(std::string_view label, std::string_view app_name,
                                    const Presentation& presentation);

// The tab words of the launcher that a menu item may show.
bool is_launcher_tab(std::string_view word);

// Scripts that menu actions run in pages; every value is spliced as a JSON string literal.
std::string launcher_tab_script(std::string_view tab);
std::string menu_row_event_script(std::string_view id);
std::string menu_section_script(std::string_view id);
std::string tab_event_script(std::string_view id);
// The page's back hook: true when the page handled "back" itself.
inline constexpr std::string_view kMenuBackHook =
    "(function(){try{return !!(window.__corvellaMenuBack&&window.__corvellaMenuBack())}catch(e){"
    "return false}})()";
// The hook, falling back to the page's history.
std::string menu_back_script();

// The address a link row or tab opens: an app window opens the path on its app's origin; a tool
// window resolves it against its current page and must stay on the site's https origin. The
// href must begin with one "/".
std::optional<Url> menu_link_url(const ShellDomains& domains, const WindowKind& window,
                                 std::string_view href,
                                 std::optional<std::string_view> current_url);

}  // namespace corvella::core
