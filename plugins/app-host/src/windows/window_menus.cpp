/*
 * Builds the menu bars of app and tool windows and carries out their items. on_menu_event parses
 * an item id into an activation: quit exits, launcher shows a launcher tab, and everything else
 * goes to run_window_action. run_window_action finds the window kind from the activation's label,
 * looks the window up, and runs reload, close, back, row or tab, forward, browser or fullscreen on
 * it. Row and tab items are found by id in the app record's presentation and either navigate to a
 * link or run an event or section script. Every failure is dropped.
 */
#include "windows/window_menus.h"

#include "apps/app_records.h"
#include "base/text_rules.h"
#include "desktop/external_opener.h"
#include "host/app_host_state.h"
#include "windows/launcher_window.h"
#include "windows/tool_windows.h"
#include "windows/window_label.h"
#include "windows/window_menu.h"

namespace corvella::apphost {
namespace {

core::ShellDomains domains_of(const fw::App& app) {
  const HostConfig& config = app_host_state(app).config;
  return {config.apps_domain, config.site_domain};
}

std::optional<core::AppRecord> record_of(const fw::App& app, const core::WindowKind& kind) {
  // The launcher, and any kind without a slug, have no catalogue record.
  if (kind.is_launcher() || !kind.slug) return std::nullopt;
  return find_app(app_host_state(app), *kind.slug);
}

void show_launcher_tab(const fw::App& app, const std::string& tab) {
  auto launcher = app.window(kLauncherLabel);
  // Without a launcher window nothing happens, not even show_launcher.
  if (!launcher) return;
  show_launcher(app);
  // The tab is switched only when it is a known launcher tab; any other extra just shows the
  // launcher.
  if (core::is_launcher_tab(tab)) (void)launcher->eval(core::launcher_tab_script(tab));
}

void close_unless_back_handled(const std::shared_ptr<fw::Window>& window,
                               const std::optional<std::string>& result) {
  // The back hook counts as handled only when its result trims to exactly "true". No result, or
  // any other text, closes the window.
  if (result && core::trim_white_space(*result) == "true") return;
  (void)window->close();
}

void go_back(const fw::App& app, const std::shared_ptr<fw::Window>& window,
             const core::WindowKind& kind) {
  // Back does nothing in the launcher.
  if (kind.is_launcher()) return;
  auto record = record_of(app, kind);
  // For apps whose back action is close, the page's back hook runs first. The window is captured
  // as a shared_ptr so it stays alive until the result arrives. Every other window just runs the
  // history-back script.
  if (record && record->presentation.back == core::BackAction::kClose) {
    (void)window->eval_with_result(
        std::string(core::kMenuBackHook),
        [window](std::optional<std::string> result) { close_unless_back_handled(window, result); });
    return;
  }
  (void)window->eval(core::menu_back_script());
}

template <class Entry>
const Entry* find_entry(const std::vector<Entry>& entries, const std::string& id) {
  for (const auto& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

void open_link(const fw::App& app, fw::Window& window, const core::WindowKind& kind,
               const std::optional<std::string>& href) {
  if (!href) return;
  auto current = window.url();
  std::optional<std::string_view> current_view;
  // current_view points into current, which must outlive the call below; a window with no URL
  // passes nullopt.
  if (current) current_view = *current;
  // An href that menu_link_url turns down is dropped without a word.
  if (auto url = core::menu_link_url(domains_of(app), kind, *href, current_view))
    (void)window.navigate(url->href());
}

void run_app_menu_item(const fw::App& app, fw::Window& window, const core::WindowKind& kind,
                       const std::string& action, const std::string& id) {
  auto record = record_of(app, kind);
  if (!record) return;
  const auto& presentation = record->presentation;
  // Rows and tabs are looked up in separate lists, so the same id may name one of each. An id
  // missing from its list is ignored.
  if (action == "row") {
    const auto* row = find_entry(presentation.menu, id);
    if (!row) return;
    if (row->kind == core::RowKind::kLink) open_link(app, window, kind, row->href);
    if (row->kind == core::RowKind::kEvent) (void)window.eval(core::menu_row_event_script(id));
    if (row->kind == core::RowKind::kSection) (void)window.eval(core::menu_section_script(id));
    return;
  }
  const auto* tab = find_entry(presentation.tabs, id);
  if (!tab) return;
  if (tab->kind == core::TabKind::kLink) open_link(app, window, kind, tab->href);
  if (tab->kind == core::TabKind::kEvent) (void)window.eval(core::tab_event_script(id));
}

void open_menu_page_in_browser(const fw::App& app, const core::WindowKind& kind) {
  const HostConfig& config = app_host_state(app).config;
  std::string address;
  if (kind.is_app()) address = "https://" + kind.slug->text() + "." + config.apps_domain + "/";
  if (kind.is_tool()) address = app_page_url(config.site_domain, *kind.slug);
  // The launcher gets no address, so nothing is opened.
  if (address.empty()) return;
  // Its outcome is not reported.
  fw::open_with_default_handler(address, [](fw::Status) {});
}

void toggle_fullscreen(fw::Window& window) {
  auto fullscreen = window.is_fullscreen();
  (void)window.set_fullscreen(fullscreen ? !*fullscreen : true);
}

void run_window_action(const fw::App& app, const core::MenuActivation& activation) {
  const auto kind = core::parse_window_label(activation.label);
  if (kind.kind == core::WindowKind::Kind::kNone) return;
  auto window = app.window(activation.label);
  if (!window) return;
  const std::string& action = activation.action;
  if (action == "reload") {
    (void)window->eval("location.reload()");
  } else if (action == "close") {
    (void)(kind.is_launcher() ? window->hide() : window->close());
  } else if (action == "back") {
    go_back(app, window, kind);
  } else if ((action == "row" || action == "tab") && !kind.is_launcher()) {
    run_app_menu_item(app, *window, kind, action, activation.extra);
  } else if (action == "forward") {
    (void)window->eval("history.forward()");
  } else if (action == "browser") {
    open_menu_page_in_browser(app, kind);
  } else if (action == "fullscreen") {
    toggle_fullscreen(*window);
  }
}

}  // namespace

void set_window_menu(fw::WindowOptions& options, const std::string& name,
                     const core::Presentation& presentation) {
  // The model is built from options.label, so the label must be set before this call.
  options.menu_bar = core::window_menu_model(options.label, name, presentation);
}

void on_menu_event(const fw::App& app, const std::string& id) {
  auto activation = core::parse_menu_item_id(id);
  if (!activation) return;
  if (activation->action == "quit") {
    // quit needs no window: it ends the app with status 0.
    app.exit(0);
  } else if (activation->action == "launcher") {
    show_launcher_tab(app, activation->extra);
  } else {
    run_window_action(app, *activation);
  }
}

}  // namespace corvella::apphost
