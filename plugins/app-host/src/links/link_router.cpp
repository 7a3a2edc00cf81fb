/*
 * Routes each incoming link on a thread of its own. Sign-in callbacks are parked in the AuthInbox
 * for the launcher, and other links go to the system browser, a tool window or an app window. An
 * app link the shell cannot open is recorded in the MissedLinkInbox, and the launcher is shown on
 * its missed tab. Routing reads the app host state's config, catalog and hand-off, taking the lock
 * of each in turn.
 */
#include "links/link_router.h"

#include <thread>

#include <nlohmann/json.hpp>

#include "apps/app_lookup.h"
#include "apps/app_records.h"
#include "base/main_thread.h"
#include "base/named_thread.h"
#include "host/app_host_state.h"
#include "links/handoff_token.h"
#include "links/incoming_links.h"
#include "links/link_inboxes.h"
#include "links/open_outside.h"
#include "links/parsed_link.h"
#include "url/url.h"
#include "windows/app_windows.h"
#include "windows/launcher_window.h"
#include "windows/tool_windows.h"

namespace corvella::apphost {
namespace {

constexpr const char* kMissedLinkScript =
    "window.dispatchEvent(new CustomEvent('corvella:launcher-tab',{detail:'missed'}))";

bool is_auth_callback(const core::Url& url) {
  return url.scheme() == "corvella" && url.host() == "auth" && url.pathname() == "/callback";
}

void store_auth_callback(const fw::App& app, const std::string& link) {
  auto inbox = app.state<AuthInbox>();
  if (!inbox) return;
  // The raw link text is kept, not a reserialisation, and a newer callback overwrites one not yet
  // taken. With no AuthInbox registered the callback is dropped.
  if (auto held = inbox->link.lock()) held.value().get() = link;
}

bool is_shell_web_link(const core::Url& url, const core::ShellDomains& domains) {
  return url.scheme() == "https" && !url.port() && url.username().empty() &&
         url.password().empty() && url.host() && core::is_shell_link_host(domains, url.hostname());
}

// The app's catalog entry says the shell cannot open it ("update" or "unsupported").
bool catalog_vetoes(AppHostState& state, const std::string& slug) {
  // With no held catalog, or no entry for the slug, there is no veto and the open is tried.
  auto catalog = held_catalog(state);
  const nlohmann::json* entry = catalog ? catalog->find_entry(slug) : nullptr;
  if (!entry) return false;
  auto opens = entry->find("opens");
  return opens != entry->end() && (*opens == "update" || *opens == "unsupported");
}

bool has_cached_catalog(AppHostState& state) {
  auto held = state.catalog.lock();
  return held && held.value()->body.has_value();
}

// A path of "/" asks for the app as it is; the hand-off pair is the shell's to add, not the
// link's.
std::optional<std::string> in_app_path(AppHostState& state, std::string path) {
  // The hand-off pair is stripped only while a hand-off is held. A path left as "/" after
  // stripping counts as no path, just like a plain "/".
  if (path == "/") return std::nullopt;
  auto held = state.handoff.lock();
  if (held && held.value()->has_value()) path = core::strip_handoff_param(path);
  if (path == "/") return std::nullopt;
  return path;
}

// A web app opens as a tool window (without the link's path); every other app in its own window.
core::Status<HostError> open_link_target(fw::App& app, AppHostState& state,
                                         const core::AppLink& target) {
  auto record = find_app(state, target.slug);
  if (record && record->web) return open_tool_window(app, target.slug, record->name);
  // An app with no record also ends up here; the window opener's error then reaches fall_back.
  return open_app_window(app, target.slug, in_app_path(state, target.path));
}

void record_missed_link(fw::App& app, const std::string& slug) {
  if (auto inbox = app.state<MissedLinkInbox>()) {
    if (auto held = inbox->slug.lock()) held.value().get() = slug;
  }
  // The inbox is written first, on this thread, so the launcher finds the slug when the posted
  // script switches it to the missed tab. Window work is posted to the main thread.
  fw::post_to_main([app = fw::App(app)]() {
    show_launcher(app);
    if (auto launcher = app.window(kLauncherLabel)) (void)launcher->eval(kMissedLinkScript);
  });
}

void fall_back(fw::App& app, AppHostState& state, const core::Url& url, bool shell_web_link,
               const std::optional<core::AppSlug>& slug, const std::optional<HostError>& failure) {
  bool unknown_app = failure && failure->kind == HostError::Kind::UnknownApp;
  // A missed link needs all four conditions: a cached catalog, a link that is not a shell web
  // link, an UnknownApp failure and a resolved slug. Otherwise a shell web link falls back to the
  // system browser, and any other link is dropped.
  if (has_cached_catalog(state) && !shell_web_link && unknown_app && slug) {
    record_missed_link(app, slug->text());
  } else if (shell_web_link) {
    (void)run_blocking_open(app, url.href());
  }
}

void route_parsed_link(fw::App& app, const core::ParsedLink& link) {
  const core::Url& url = link.url;
  auto& state = app_host_state(app);
  core::ShellDomains domains{state.config.apps_domain, state.config.site_domain};
  bool shell_web_link = is_shell_web_link(url, domains);
  if (shell_web_link && core::is_browser_only_link(domains, url)) {
    (void)run_blocking_open(app, url.href());
    return;
  }
  auto target = core::resolve_app_link(domains, link);
  if (!target) return fall_back(app, state, url, shell_web_link, std::nullopt, std::nullopt);
  // A veto is reported as UnknownApp, so fall_back treats it like an app the shell does not know.
  if (catalog_vetoes(state, target->slug.text())) {
    return fall_back(app, state, url, shell_web_link, target->slug,
                     HostError{HostError::Kind::UnknownApp, {}});
  }
  auto opened = open_link_target(app, state, *target);
  if (!opened) fall_back(app, state, url, shell_web_link, target->slug, opened.error());
}

}  // namespace

void on_new_links(const fw::App& app, const std::string& payload) {
  auto links = nlohmann::json::parse(payload, nullptr, false);
  if (!links.is_array()) return;
  std::vector<std::string> serialised;
  for (const auto& link : links) {
    auto url = link.is_string() ? core::parse_url(link.get<std::string>()) : std::nullopt;
    // One bad element drops the whole batch: none of the links is handled, not even the earlier
    // ones.
    if (!url) return;
    serialised.push_back(url->href());
  }
  for (auto& link : serialised) handle_link_in_thread(app, std::move(link));
}

void handle_link_in_thread(const fw::App& app, std::string link) {
  // Out of threads, the link is lost as one that never arrived would be.
  (void)fw::spawn_named_thread("link", [app = fw::App(app), link = std::move(link)]() mutable {
    handle_incoming_link(app, link);
  });
}

void handle_incoming_link(fw::App& app, const std::string& link) {
  auto parsed = core::parse_link(link);
  if (!parsed) return;  // neither a callback nor anything the router could open
  if (is_auth_callback(parsed->url)) return store_auth_callback(app, link);
  route_parsed_link(app, *parsed);
}

void route_link(fw::App& app, const std::string& link) {
  // Unlike handle_incoming_link, this makes no auth-callback check, so a callback link is routed
  // like any other.
  if (auto parsed = core::parse_link(link)) route_parsed_link(app, *parsed);
}

core::Status<HostError> run_blocking_open(const fw::App& app, const std::string& url) {
  return open_url_outside_and_wait(app, url);
}

}  // namespace corvella::apphost
