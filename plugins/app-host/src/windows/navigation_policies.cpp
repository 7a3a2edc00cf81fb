/*
 * Decides, for app and tool windows, whether each navigation may go on and where refused addresses
 * go instead. The set_*_policies functions install closures holding the app and the slug or label;
 * each closure calls a route_* function. The route_*_navigation functions first ask
 * core::place_navigation about the frame, and only a main-frame request reaches the
 * classification, which keeps the load, hands it to the brokered sign-in or the system browser, or
 * refuses it. Every outgoing address passes open_in_system_browser, which drops held-back store
 * pages, non-https schemes and requests the person did not activate.
 */
#include "windows/navigation_policies.h"

#include <cstdio>

#include "base/main_thread.h"
#include "desktop/external_opener.h"
#include "host/app_host_state.h"
#include "links/app_origins.h"
#include "links/navigation_rules.h"
#include "windows/desktop_sign_in.h"

namespace corvella::apphost {
namespace {

const HostConfig& config_of(const fw::App& app) { return app_host_state(app).config; }

core::ShellDomains domains_of(const fw::App& app) {
  const HostConfig& config = config_of(app);
  return {config.apps_domain, config.site_domain};
}

// Store pages are held back in every store channel but the direct one, so a direct build never
// parses the URL here.
bool holds_store_pages_back(const HostConfig& config) {
  return config.store_channel != core::StoreChannel::kDirect;
}

bool is_held_store_page(const HostConfig& config, const core::Url& url) {
  return holds_store_pages_back(config) && core::is_store_page(config.site_domain, url);
}

// An address that does not parse counts as not held back, which leaves the decision to the
// caller's other checks.
bool is_held_store_page(const HostConfig& config, const std::string& url) {
  if (!holds_store_pages_back(config)) return false;
  const auto parsed = core::parse_url(url);
  return parsed && is_held_store_page(config, *parsed);
}

core::AppNavigation classify(const fw::App& app, const core::AppSlug& slug,
                             const std::string& url) {
  return core::classify_app_navigation(domains_of(app), slug, url);
}

// Skips an unparseable address and a window that is no longer open; a failed navigation is
// ignored.
void navigate_in_place(const fw::App& app, const core::AppSlug& slug, const std::string& url) {
  if (!core::parse_url(url)) return;
  if (auto window = app.window(slug.text())) (void)window->navigate(url);
}

// kLoad lets the frame load and kRefuse blocks it; only kMainFrame runs the callback, so
// classification happens for main-frame loads alone.
bool placed(const fw::App& app, const core::WindowOwner& owner,
            const fw::NavigationRequest& request, const std::function<bool()>& main_frame) {
  switch (core::place_navigation(domains_of(app), owner, request.frame, request.url)) {
    case core::FramePlacement::kLoad:
      return true;
    case core::FramePlacement::kRefuse:
      return false;
    case core::FramePlacement::kMainFrame:
      return main_frame();
  }
  return false;
}

std::string app_origin(const HostConfig& config, const core::AppSlug& slug) {
  return "https://" + slug.text() + "." + config.apps_domain;
}

}  // namespace

bool route_app_navigation(const fw::App& app, const core::AppSlug& slug,
                          const fw::NavigationRequest& request) {
  return placed(app, {slug, false}, request,
                [&] { return route_app_main_frame(app, slug, request.url); });
}

bool route_app_main_frame(const fw::App& app, const core::AppSlug& slug, const std::string& url) {
  // Returning false after handing the address to the sign-in or the browser keeps the window on
  // its current page.
  if (core::is_own_embedded_url(domains_of(app), {slug, false}, url)) return true;
  auto target = classify(app, slug, url);
  switch (target.kind) {
    case core::NavigationClass::kStay:
      return true;
    case core::NavigationClass::kSignIn:
      spawn_app_sign_in(app, slug, std::move(*target.url));
      return false;
    case core::NavigationClass::kExternal:
      open_in_system_browser(app, slug.text(), *target.url);
      return false;
    case core::NavigationClass::kRefuse:
      return false;
  }
  return false;
}

void route_app_new_window(const fw::App& app, const core::AppSlug& slug, const std::string& url) {
  // No embedded-address test here: a data: or blob: window request is refused.
  auto target = classify(app, slug, url);
  // A kStay request loads the address in this same window, so no second window is ever created.
  switch (target.kind) {
    case core::NavigationClass::kStay:
      navigate_in_place(app, slug, url);
      break;
    case core::NavigationClass::kSignIn:
      spawn_app_sign_in(app, slug, std::move(*target.url));
      break;
    case core::NavigationClass::kExternal:
      open_in_system_browser(app, slug.text(), *target.url);
      break;
    case core::NavigationClass::kRefuse:
      break;
  }
}

bool route_tool_navigation(const fw::App& app, const std::string& label,
                           const fw::NavigationRequest& request) {
  // Held-back store pages show in no frame of a tool window.
  if (is_held_store_page(config_of(app), request.url)) return false;
  // A tool window's owner has no slug and the tool flag set.
  return placed(app, {std::nullopt, true}, request,
                [&] { return route_tool_main_frame(app, label, request.url); });
}

bool route_tool_main_frame(const fw::App& app, const std::string& label, const std::string& url) {
  const HostConfig& config = config_of(app);
  if (core::is_own_embedded_url(domains_of(app), {std::nullopt, true}, url)) return true;
  // An unparseable address is refused; store pages held back are refused even on the site domain;
  // dev pages stay; anything else goes to the browser while the window stays put.
  const auto parsed = core::parse_url(url);
  if (!parsed) return false;
  if (is_held_store_page(config, *parsed)) return false;
  if (core::is_dev_page_url(config.site_domain, false, *parsed)) return true;
  open_in_system_browser(app, label, *parsed);
  return false;
}

void open_tool_new_window_in_browser(const fw::App& app, const std::string& label,
                                     const std::string& url) {
  if (auto parsed = core::parse_url(url)) open_in_system_browser(app, label, *parsed);
}

void set_app_window_policies(const fw::App& app, const core::AppSlug& slug,
                             fw::WindowOptions& options) {
  // The fence admits only the app's own origin; a load it stops reaches on_main_frame_stopped,
  // whose answer is discarded because the load has already stopped, though a sign-in or external
  // address is still handed on.
  options.main_frame_origins = {app_origin(config_of(app), slug)};
  options.on_navigation = [app, slug](const fw::NavigationRequest& request) {
    return route_app_navigation(app, slug, request);
  };
  options.on_main_frame_stopped = [app, slug](const std::string& url) {
    (void)route_app_main_frame(app, slug, url);
  };
  options.on_new_window = [app, slug](const std::string& url) {
    route_app_new_window(app, slug, url);
  };
}

void set_tool_window_policies(const fw::App& app, fw::WindowOptions& options) {
  options.main_frame_origins = {"https://" + config_of(app).site_domain};
  // The label is copied from the options now, so options.label must be set before this call.
  options.on_navigation = [app, label = options.label](const fw::NavigationRequest& request) {
    return route_tool_navigation(app, label, request);
  };
  options.on_main_frame_stopped = [app, label = options.label](const std::string& url) {
    (void)route_tool_main_frame(app, label, url);
  };
  options.on_new_window = [app, label = options.label](const std::string& url) {
    open_tool_new_window_in_browser(app, label, url);
  };
}

void open_in_system_browser(const fw::App& app, const std::string& label, const core::Url& url) {
  // Activation is taken last, so it is not used up by an address that would be dropped anyway.
  if (is_held_store_page(config_of(app), url)) return;
  if (url.scheme() != "https") return;
  if (!take_window_activation(app, label)) return;
  const std::string text = url.href();
  // The opener answers through the callback; only a failure produces output, one line on standard
  // error.
  fw::open_with_default_handler(text, [](fw::Status opened) {
    if (!opened) {
      std::fprintf(stderr, "app-host: could not open the system browser: %s\n",
                   opened.error().message.c_str());
    }
  });
}

bool take_window_activation(const fw::App& app, const std::string& label) {
  // An empty answer from call_on_main counts as no activation, as does a missing window.
  return fw::call_on_main<bool>([&app, &label] {
           auto window = app.window(label);
           return window && window->take_activation();
         })
      .value_or(false);
}

// The broker starts a detached task of its own; the handler never waits for it.
void spawn_app_sign_in(const fw::App& app, const core::AppSlug& slug, core::Url authorize_url) {
  run_desktop_sign_in(app, slug, std::move(authorize_url));
}

}  // namespace corvella::apphost
