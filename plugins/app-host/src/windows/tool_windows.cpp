/*
 * Opens one window per tool, showing the tool's page on the site domain. open_tool_window builds
 * the page URL from the site domain and slug and holds the window-opening lock. It brings back a
 * window already open under the tool's label; otherwise it dresses a page window, adds the tool's
 * own options and builds it. add_tool_window_options adds any held handoff value to the URL and
 * picks the title from the catalogue name, the given name or the slug. It also sets the fixed size
 * and menu bar and routes permission requests under the tool's slug.
 */
#include "windows/tool_windows.h"

#include "apps/app_records.h"
#include "apps/grants.h"
#include "base/unix_time.h"
#include "links/handoff_token.h"
#include "shell/window_text.h"
#include "url/url.h"
#include "windows/app_windows.h"
#include "windows/navigation_policies.h"
#include "windows/webview_settings.h"
#include "windows/window_label.h"
#include "windows/window_menus.h"

namespace corvella::apphost {
namespace {

// Every tool window opens at this one size; nothing here reads a remembered size.
constexpr int kToolWindowWidth = 1100;
constexpr int kToolWindowHeight = 780;

void add_tool_window_options(fw::App& app, AppHostState& state, const core::AppSlug& slug,
                             const std::optional<std::string>& name, core::Url url,
                             fw::WindowOptions& options) {
  // When the handoff lock cannot be taken, handoff stays empty and add_handoff_param gets nullopt.
  std::optional<core::HandoffValue> handoff;
  if (auto held = state.handoff.lock()) handoff = held.value().get();
  // The handoff parameter is worked out against the current Unix time in milliseconds.
  options.url = core::add_handoff_param(handoff, slug, std::move(url), core::unix_time_ms()).href();
  // record_name stays empty when the catalogue has no entry for the slug; pick_window_title then
  // chooses from the given name and the slug text.
  std::optional<std::string> record_name;
  if (auto record = find_app(state, slug)) record_name = record->name;
  options.title = core::pick_window_title(record_name, name, slug.text());
  options.width = kToolWindowWidth;
  options.height = kToolWindowHeight;
  set_tool_window_policies(app, options);
  // A tool the catalogue does not know gets no menu bar.
  if (auto record = find_app(state, slug))
    set_window_menu(options, record->name, record->presentation);
  // app and slug are captured by copy, because the handler runs on later requests, after this
  // function's reference arguments are gone.
  options.on_permission_request = [app, slug](WebKitWebView* view, WebKitPermissionRequest* request,
                                              fw::PermissionReply reply) mutable {
    tool_permission_request(app, slug, view, request, std::move(reply));
  };
}

}  // namespace

std::string app_page_url(const std::string& site_domain, const core::AppSlug& slug) {
  return "https://" + site_domain + "/" + slug.text();
}

core::Status<HostError> open_tool_window(fw::App& app, const core::AppSlug& slug,
                                         const std::optional<std::string>& name) {
  auto& state = app_host_state(app);
  auto url = core::parse_url(app_page_url(state.config.site_domain, slug));
  // A URL that does not parse refuses the open, with no detail.
  if (!url) return core::err(HostError{HostError::Kind::Refused, {}});
  std::string label = core::tool_window_label(slug);
  // The lock is held until return, so two calls cannot both find no window and build two windows
  // with the same label.
  auto opening = state.window_open.lock();
  if (!opening) return core::err(HostError::framework("lock"));
  // A window already open under this label is brought back, and that status is returned instead of
  // building a second one.
  if (auto brought = bring_back_if_open(app, label, std::nullopt)) return *brought;
  fw::WindowOptions options;
  options.label = label;
  // options.label must already be set, because dress_shell_window captures it. A user-agent
  // failure ends the open here.
  CORVELLA_TRY_STATUS(dress_page_window(app, options, {slug, true}));
  add_tool_window_options(app, state, slug, name, std::move(*url), options);
  return build_shell_window(app, std::move(options));
}

}  // namespace corvella::apphost
