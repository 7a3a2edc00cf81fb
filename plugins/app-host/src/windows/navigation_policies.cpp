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

bool holds_store_pages_back(const HostConfig& config) {
  return config.store_channel != core::StoreChannel::kDirect;
}

core::AppNavigation classify(const fw::App& app, const core::AppSlug& slug,
                             const std::string& url) {
  return core::classify_app_navigation(domains_of(app), slug, url);
}

void navigate_in_place(const fw::App& app, const core::AppSlug& slug, const std::string& url) {
  if (!core::parse_url(url)) return;
  if (auto window = app.window(slug.text())) (void)window->navigate(url);
}

}  // namespace

bool route_app_navigation(const fw::App& app, const core::AppSlug& slug, const std::string& url) {
  if (core::is_own_embedded_url(domains_of(app), {slug, false}, url)) return true;
  auto target = classify(app, slug, url);
  switch (target.kind) {
    case core::NavigationClass::kStay:
      return true;
    case core::NavigationClass::kSignIn:
      spawn_app_sign_in(app, slug, std::move(*target.url));
      return false;
    case core::NavigationClass::kExternal:
      open_in_system_browser(app, *target.url);
      return false;
    case core::NavigationClass::kRefuse:
      return false;
  }
  return false;
}

void route_app_new_window(const fw::App& app, const core::AppSlug& slug, const std::string& url) {
  // No embedded-address test here: a data: or blob: window request is refused.
  auto target = classify(app, slug, url);
  switch (target.kind) {
    case core::NavigationClass::kStay:
      navigate_in_place(app, slug, url);
      break;
    case core::NavigationClass::kSignIn:
      spawn_app_sign_in(app, slug, std::move(*target.url));
      break;
    case core::NavigationClass::kExternal:
      open_in_system_browser(app, *target.url);
      break;
    case core::NavigationClass::kRefuse:
      break;
  }
}

bool route_tool_navigation(const fw::App& app, const std::string& url) {
  const HostConfig& config = config_of(app);
  if (core::is_own_embedded_url(domains_of(app), {std::nullopt, true}, url)) return true;
  const auto parsed = core::parse_url(url);
  if (!parsed) return false;
  if (holds_store_pages_back(config) && core::is_store_page(config.site_domain, *parsed)) {
    return false;
  }
  if (core::is_dev_page_url(config.site_domain, false, *parsed)) return true;
  open_in_system_browser(app, *parsed);
  return false;
}

void open_tool_new_window_in_browser(const fw::App& app, const std::string& url) {
  if (auto parsed = core::parse_url(url)) open_in_system_browser(app, *parsed);
}

void set_app_window_policies(const fw::App& app, const core::AppSlug& slug,
                             fw::WindowOptions& options) {
  options.on_navigation = [app, slug](const std::string& url) {
    return route_app_navigation(app, slug, url);
  };
  options.on_new_window = [app, slug](const std::string& url) {
    route_app_new_window(app, slug, url);
  };
}

void set_tool_window_policies(const fw::App& app, fw::WindowOptions& options) {
  options.on_navigation = [app](const std::string& url) { return route_tool_navigation(app, url); };
  options.on_new_window = [app](const std::string& url) {
    open_tool_new_window_in_browser(app, url);
  };
}

void open_in_system_browser(const fw::App& app, const core::Url& url) {
  const HostConfig& config = config_of(app);
  if (holds_store_pages_back(config) && core::is_store_page(config.site_domain, url)) return;
  if (url.scheme() != "https") return;
  const std::string text = url.href();
  // The opener's child is reaped from the main loop, whichever thread hands the URL out.
  fw::post_to_main([text] {
    if (auto opened = fw::open_with_default_handler(text); !opened) {
      std::fprintf(stderr, "app-host: could not open the system browser: %s\n",
                   opened.error().message.c_str());
    }
  });
}

// The broker starts a detached task of its own; the handler never waits for it.
void spawn_app_sign_in(const fw::App& app, const core::AppSlug& slug, core::Url authorize_url) {
  run_desktop_sign_in(app, slug, std::move(authorize_url));
}

}  // namespace corvella::apphost
