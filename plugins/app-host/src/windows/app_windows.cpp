/*
 * Opens, brings back, hides, closes and forgets app windows, one per slug, each labelled by the
 * slug's text. open_app_window holds window_open and reuses a window already there; otherwise it
 * builds one with its start script, token, bridge session and policies. It then records the slug
 * among recent apps and closes the windows pushed out. A window's token ties its per-label state
 * (token, session, pending sign-in, recent entry) to it, so a late on_destroyed cannot wipe the
 * state of a newer window under the same label. Framework calls go to the main thread through
 * call_on_main.
 */
#include "windows/app_windows.h"

#include <algorithm>

#include "apps/account_storage.h"
#include "apps/app_records.h"
#include "apps/grants.h"
#include "base/main_thread.h"
#include "base/unix_time.h"
#include "links/app_origins.h"
#include "links/handoff_token.h"
#include "shell/window_text.h"
#include "windows/navigation_policies.h"
#include "windows/page_scripts.h"
#include "windows/webview_settings.h"
#include "windows/window_icon.h"
#include "windows/window_menus.h"

namespace corvella::apphost {
namespace {

constexpr int kAppWindowWidth = 1100;
constexpr int kAppWindowHeight = 780;

HostError lock_failure() { return HostError::framework("lock"); }

std::optional<std::uint64_t> current_window_token(AppHostState& state, const std::string& label) {
  auto tokens = state.window_tokens.lock();
  // A failed lock reads as no token, which makes close_app_window skip forgetting.
  if (!tokens) return std::nullopt;
  auto found = tokens.value()->find(label);
  if (found == tokens.value()->end()) return std::nullopt;
  return found->second;
}

// The account is read once, so the storage script and the handshake never disagree about it.
core::WindowAccount window_account(AppHostState& state, const core::AppSlug& slug) {
  auto held = state.app_account.lock();
  if (!held) return core::WindowAccount::unreadable();
  const AppAccountState& account = held.value().get();
  switch (account.kind) {
    case AppAccountState::Kind::kUnknown:
      return core::WindowAccount::unreadable();
    case AppAccountState::Kind::kNone:
      return core::WindowAccount::signed_out();
    case AppAccountState::Kind::kAccount:
      break;
  }
  return core::WindowAccount::signed_in(account.id, slug);
}

core::Result<std::string, HostError> start_script(AppHostState& state, const core::AppSlug& slug,
                                                  const core::AppRecord& record) {
  const auto& config = state.config;
  // The version is formatted and parsed back to give the parsed form the start script takes; a
  // parse failure is a framework error.
  auto version = core::parse_shell_version(core::format_shell_version(config.shell_version));
  if (!version) return core::err(HostError::framework("bad shell version"));
  return core::app_window_start_script(*version, config.platform, config.store_channel, slug,
                                       record.device, window_account(state, slug));
}

// Registers the new window's token and bridge session; answers the token.
core::Result<std::uint64_t, HostError> register_window(AppHostState& state,
                                                       const core::AppSlug& slug,
                                                       const core::AppRecord& record) {
  // fetch_add gives each window its own token; e.g. two windows opened in turn for one slug get n
  // and n+1, and only n+1 stays in window_tokens.
  std::uint64_t token = state.token_counter.fetch_add(1);
  {
    auto tokens = state.window_tokens.lock();
    if (!tokens) return core::err(lock_failure());
    // This overwrites any token left for the label, so only the newest window's on_destroyed can
    // forget its state.
    tokens.value().get()[slug.text()] = token;
  }
  auto sessions = state.sessions.lock();
  if (!sessions) return core::err(lock_failure());
  const auto& config = state.config;
  // insert_or_assign replaces a session left by an earlier window with the same label.
  sessions.value()->insert_or_assign(
      slug.text(), core::new_bridge_session(config.apps_domain, config.site_domain, slug,
                                            config.platform, config.shell_version, record.device));
  return token;
}

std::string app_origin_pattern(const std::string& apps_domain, const core::AppSlug& slug) {
  return "https://" + slug.text() + "." + apps_domain + "/*";
}

std::string page_url_with_handoff(AppHostState& state, const core::AppSlug& slug, core::Url url) {
  std::optional<core::HandoffValue> handoff;
  // A failed handoff lock passes no handoff value on instead of failing the open.
  if (auto held = state.handoff.lock()) handoff = held.value().get();
  return core::add_handoff_param(handoff, slug, std::move(url), core::unix_time_ms()).href();
}

core::Status<HostError> open_new_app_window(fw::App& app, AppHostState& state,
                                            const core::AppSlug& slug,
                                            const core::AppRecord& record, core::Url url) {
  CORVELLA_TRY(script, start_script(state, slug, record));
  fw::WindowOptions options;
  options.label = slug.text();
  CORVELLA_TRY_STATUS(dress_page_window(app, options, {slug, false}));
  std::string page_url = page_url_with_handoff(state, slug, std::move(url));
  CORVELLA_TRY(token, register_window(state, slug, record));
  options.url = page_url;
  options.title = core::pick_window_title(record.name, std::nullopt, slug.text());
  options.width = kAppWindowWidth;
  options.height = kAppWindowHeight;
  options.init_scripts = {std::move(script)};
  // The account key, the handshake and the bridge are the app's alone: a page of another origin
  // that the window comes to (a link, a redirect) runs without them.
  options.init_script_urls = {app_origin_pattern(state.config.apps_domain, slug)};
  set_app_window_policies(app, slug, options);
  set_window_menu(options, record.name, record.presentation);
  // The callback carries this window's token, so it forgets state only if no newer window has
  // taken the label.
  options.on_destroyed = [app, label = slug.text(), token]() mutable {
    forget_app_window(app, label, token);
  };
  options.on_permission_request = [app, slug](WebKitWebView* view, WebKitPermissionRequest* request,
                                              fw::PermissionReply reply) mutable {
    app_permission_request(app, slug, view, request, std::move(reply));
  };
  CORVELLA_TRY_STATUS(build_shell_window(app, std::move(options)));
  spawn_window_icon_task(app, slug);
  return core::ok();
}

core::Status<HostError> remember_opened(fw::App& app, AppHostState& state,
                                        const core::AppSlug& slug) {
  std::vector<std::string> dropped;
  {
    auto recent = state.recent_apps.lock();
    if (!recent) return core::err(lock_failure());
    // The dropped windows close after the recent_apps lock is released, because close_app_window
    // forgets through that same lock.
    dropped = remember_recent(recent.value().get(), slug.text());
  }
  for (const auto& label : dropped) CORVELLA_TRY_STATUS(close_app_window(app, label));
  return core::ok();
}

}  // namespace

core::Status<HostError> open_app_window(fw::App& app, const core::AppSlug& slug,
                                        const std::optional<std::string>& path) {
  auto& state = app_host_state(app);
  // window_open is held for the whole open, which serialises opens with each other and with the
  // account-change closing.
  auto opening = state.window_open.lock();
  if (!opening) return core::err(lock_failure());
  auto record = find_app(state, slug);
  if (!record) return core::err(HostError{HostError::Kind::UnknownApp, {}});
  std::optional<std::string_view> path_view;
  if (path) path_view = *path;
  auto url = core::app_open_url(state.config.apps_domain, slug, path_view);
  if (!url) return core::err(HostError{HostError::Kind::NotAnAppPath, {}});
  // Whether the window is there and bringing it back are one step on the main thread: a window
  // closed in between is built anew, never answered as "unknown app".
  auto opened = bring_back_if_open(app, slug.text(),
                                   path ? std::optional<std::string>(url->href()) : std::nullopt);
  if (!opened) opened = open_new_app_window(app, state, slug, *record, std::move(*url));
  // A bring-back or build failure is answered as is; the recent list changes only after a
  // successful open.
  if (!*opened) return *opened;
  return remember_opened(app, state, slug);
}

std::vector<std::string> remember_recent(RecentApps& recent, const std::string& slug) {
  auto& slugs = recent.slugs;
  // The slug moves to the front. With capacity 2 and [b, a], opening c gives [c, b, a] and drops
  // a; reopening b gives [b, a] and drops nothing. No capacity keeps every slug.
  slugs.erase(std::remove(slugs.begin(), slugs.end(), slug), slugs.end());
  slugs.push_front(slug);
  std::vector<std::string> dropped;
  while (recent.capacity && slugs.size() > *recent.capacity) {
    dropped.push_back(slugs.back());
    slugs.pop_back();
  }
  return dropped;
}

core::Status<HostError> with_window(fw::App& app, const std::string& label,
                                    std::function<fw::Status(fw::Window&)> operation) {
  auto answer = fw::call_on_main<core::Status<HostError>>(
      [&app, &label, &operation]() -> core::Status<HostError> {
        auto window = app.window(label);
        if (!window) return core::err(HostError{HostError::Kind::UnknownApp, {}});
        CORVELLA_TRY_STATUS_OR(operation(*window), host_error_from_framework);
        return core::ok();
      });
  if (!answer) return core::err(HostError::framework("the main loop is gone"));
  return std::move(*answer);
}

std::optional<core::Status<HostError>> bring_back_if_open(fw::App& app, const std::string& label,
                                                          const std::optional<std::string>& url) {
  auto answer = fw::call_on_main<std::optional<core::Status<HostError>>>(
      [&app, &label, &url]() -> std::optional<core::Status<HostError>> {
        auto window = app.window(label);
        // No window gives nullopt, which tells open_app_window to build one; a window that is
        // found but fails a step gives an error.
        if (!window) return std::nullopt;
        auto brought = [&]() -> fw::Status {
          // Navigation happens only when a path was asked for, and the steps stop at the first
          // failure; e.g. a failed show leaves focus untried.
          if (url) CORVELLA_TRY_STATUS(window->navigate(*url));
          CORVELLA_TRY_STATUS(window->unminimize());
          CORVELLA_TRY_STATUS(window->show());
          return window->focus();
        }();
        if (!brought)
          return core::Status<HostError>(core::err(host_error_from_framework(brought.error())));
        return core::Status<HostError>(core::ok());
      });
  // A gone main loop is an error, not nullopt, so open_app_window does not try to build a window
  // then.
  if (!answer)
    return core::Status<HostError>(core::err(HostError::framework("the main loop is gone")));
  return std::move(*answer);
}

core::Status<HostError> build_shell_window(fw::App& app, fw::WindowOptions options) {
  auto built =
      fw::call_on_main<core::Status<HostError>>([&app, &options]() -> core::Status<HostError> {
        // call_on_main hands back the lambda's result, so the references it captures, options
        // among them, are still alive when it runs.
        CORVELLA_TRY_STATUS_OR(app.build_window(std::move(options)), host_error_from_framework);
        return core::ok();
      });
  if (!built) return core::err(HostError::framework("the main loop is gone"));
  return *built;
}

core::Status<HostError> hide_app_window(fw::App& app, const std::string& label) {
  return with_window(app, label, [](fw::Window& window) { return window.hide(); });
}

core::Status<HostError> close_app_window(fw::App& app, const std::string& label) {
  auto& state = app_host_state(app);
  // On the main thread, where windows are built and destroyed, the token registered for the label
  // is that of the window there (or a leftover of none). The state is forgotten with that token
  // in the same step, so an app window opened right after keeps its own.
  auto closed = fw::call_on_main<core::Status<HostError>>([&]() -> core::Status<HostError> {
    // If destroy runs on_destroyed, which forgets this token first, the later forget finds no
    // matching entry and returns.
    const std::optional<std::uint64_t> token = current_window_token(state, label);
    if (auto window = app.window(label)) {
      CORVELLA_TRY_STATUS_OR(window->destroy(), host_error_from_framework);
    }
    if (token) forget_app_window(app, label, token);
    return core::ok();
  });
  if (!closed) return core::err(HostError::framework("the main loop is gone"));
  return std::move(*closed);
}

void forget_app_window(fw::App& app, const std::string& label, std::optional<std::uint64_t> token) {
  auto& state = app_host_state(app);
  {
    auto tokens = state.window_tokens.lock();
    if (!tokens) return;
    auto& map = tokens.value().get();
    auto found = map.find(label);
    // With a token, state is forgotten only while the label still maps to it; e.g. token 7 against
    // a stored 8 returns early. With no token, all of the label's state is forgotten.
    if (token && (found == map.end() || found->second != *token)) return;
    if (found != map.end()) map.erase(found);
  }
  // Each of these locks that fails only skips its own part; the others are still cleared.
  if (auto sessions = state.sessions.lock()) sessions.value()->erase(label);
  if (auto pending = state.pending_sign_ins.lock()) (void)pending.value()->remove(label);
  if (auto recent = state.recent_apps.lock()) {
    auto& slugs = recent.value()->slugs;
    slugs.erase(std::remove(slugs.begin(), slugs.end(), label), slugs.end());
  }
}

}  // namespace corvella::apphost
