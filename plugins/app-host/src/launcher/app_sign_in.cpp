/*
 * Runs the shell's side of brokered app sign-in. run_desktop_sign_in moves the work onto a task.
 * sign_in_steps then checks the authorize request, records it in the pending store under a fresh
 * sequence, and either sends a user app's request to the system browser or shows the overlay,
 * wakes the launcher and starts a timer. The launcher's answer, the timer and the failure paths
 * each take the entry out of the store, so only one of them ends it. Window reads and scripts go
 * through the main thread, and at most one problem dialog is shown at a time.
 */
#include "launcher/app_sign_in.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <variant>

#include "apps/app_records.h"
#include "base/main_thread.h"
#include "base/script_text.h"
#include "host/app_host_state.h"
#include "links/app_origins.h"
#include "links/authorize_rules.h"
#include "links/open_outside.h"
#include "windows/launcher_window.h"
#include "windows/message_dialogs.h"
#include "windows/navigation_policies.h"

namespace corvella::apphost {
namespace {

// Adds a status pill with a fixed id, at the bottom of the page; the id check makes a second run
// do nothing.
constexpr std::string_view kOverlayScript =
    "(function(){if(document.getElementById('__corvella-signing-in'))return;var "
    "d=document.createElement('div');d.id='__corvella-signing-in';d.setAttribute('role','status');"
    "d.textContent='Signing in with Corvella\u2026';var "
    "s=d.style;s.position='fixed';s.left='50%';s.bottom='32px';s.transform='translateX(-50%)';"
    "s.zIndex='2147483647';s.padding='12px 20px';s.borderRadius='999px';s.font='600 15px "
    "system-ui,sans-serif';s.background='Canvas';s.color='CanvasText';s.border='1px solid "
    "GrayText';s.maxWidth='90vw';(document.body||document.documentElement).appendChild(d)})()";
// Removes the pill by the same id, and does nothing if it is absent.
constexpr std::string_view kOverlayRemovalScript =
    "(function(){var d=document.getElementById('__corvella-signing-in');if(d)d.remove()})()";
// Fires the event that tells the launcher page a sign-in request is waiting to be taken.
constexpr std::string_view kLauncherWakeScript =
    "window.dispatchEvent(new Event('corvella:app-sign-in'))";

// True while a sign-in problem dialog is shown or about to be: two failing sign-ins never show
// two dialogs.
std::atomic<bool> problem_dialog_shown{false};

core::ShellDomains domains_of(const AppHostState& state) {
  return {.apps_domain = state.config.apps_domain, .site_domain = state.config.site_domain};
}

void log_line(const std::string& line) { std::fprintf(stderr, "app-host: %s\n", line.c_str()); }

// The token tells the app window now open under this slug from an earlier one of the same slug. A
// poisoned lock or an unknown slug both answer nothing.
std::optional<std::uint64_t> window_token_of(AppHostState& state, const std::string& slug) {
  auto tokens = state.window_tokens.lock();
  if (!tokens) return std::nullopt;
  auto found = tokens.value()->find(slug);
  if (found == tokens.value()->end()) return std::nullopt;
  return found->second;
}

// The current URL of the labelled window's page, read on the main thread.
std::optional<std::string> current_url(fw::App& app, const std::string& label) {
  // Nothing when the window, its web view or its URI is missing, and also when the main-thread
  // call gives no value.
  return fw::call_on_main<std::optional<std::string>>(
             [&app, &label]() -> std::optional<std::string> {
               auto window = app.window(label);
               if (!window || !window->web_view()) return std::nullopt;
               const char* uri = webkit_web_view_get_uri(window->web_view());
               if (!uri) return std::nullopt;
               return std::string(uri);
             })
      .value_or(std::nullopt);
}

// True only when the window's current URL parses as a page of the app with this very slug.
bool shows_own_pages(fw::App& app, const std::string& slug) {
  auto url = current_url(app, slug);
  if (!url) return false;
  auto owner = core::app_slug_of_url(app_host_state(app).config.apps_domain, *url);
  return owner && owner->text() == slug;
}

// False when the window is gone, the script fails, or the main-thread call gives no value.
bool eval_in_window(fw::App& app, const std::string& label, std::string script) {
  return fw::call_on_main<bool>([&app, &label, &script] {
           auto window = app.window(label);
           return window && window->eval(script).ok();
         })
      .value_or(false);
}

// The overlay is injected or removed only while the window shows its own app's pages, never on a
// foreign page it has navigated to.
void eval_if_on_app_origin(fw::App& app, const std::string& slug, std::string_view script) {
  if (shows_own_pages(app, slug)) (void)eval_in_window(app, slug, std::string(script));
}

// The notice is a question of the app's window, modal to it; without the window it stands alone.
void show_sign_in_problem(fw::App& app, const std::string& slug, std::string_view message) {
  // exchange sets the flag and returns its old value, so a second failure that arrives while a
  // dialog is up returns here.
  if (problem_dialog_shown.exchange(true)) return;
  std::string name = slug;
  // Falls back to the slug as the dialog's name when it does not parse or has no app record.
  if (auto parsed = core::parse_app_slug(slug)) {
    if (auto record = find_app(app_host_state(app), *parsed)) name = record->name;
  }
  // Both the dialog's answer callback and the second callback given to post_to_main clear the
  // flag, so a later failure can show a dialog again.
  fw::post_to_main(
      [app, slug, title = "Couldn\u2019t sign in to " + name, body = std::string(message)] {
        auto window = app.window(slug);
        fw::ask_for_window(window ? window->gtk_window() : nullptr, title, body, "Open Corvella",
                           "Close", [app](std::optional<bool> confirmed) {
                             problem_dialog_shown = false;
                             // Only an explicit yes opens the launcher; closing the dialog gives
                             // nullopt, which counts as no.
                             if (confirmed.value_or(false)) show_launcher(app);
                           });
      },
      [] { problem_dialog_shown = false; });
}

// The outer optional is empty when the store's lock is poisoned; otherwise it holds whatever
// change returned.
template <class Change>
auto with_pending(AppHostState& state, Change change)
    -> std::optional<decltype(change(std::declval<PendingSignIns&>()))> {
  auto pending = state.pending_sign_ins.lock();
  if (!pending) return std::nullopt;
  return change(pending.value().get());
}

// Records the request unless it repeats the window's waiting one; answers the new sequence.
std::optional<std::uint64_t> record_request(AppHostState& state, const std::string& slug,
                                            PendingSignIn entry) {
  auto recorded = with_pending(state, [&](PendingSignIns& pending) -> std::optional<std::uint64_t> {
    auto found = pending.requests.find(slug);
    // A request with the same window token and the same request as the one already waiting counts
    // as a repeat, and it gets no new sequence.
    if (found != pending.requests.end() && found->second.window_token == entry.window_token &&
        found->second.request == entry.request)
      return std::nullopt;
    // Sequences only grow. If the store was at 4, this request gets 5, and any older entry of the
    // slug is removed before the new one is queued.
    entry.sequence = ++pending.sequence;
    (void)pending.remove(slug);
    pending.queue.push_back(slug);
    pending.requests.insert_or_assign(slug, std::move(entry));
    return pending.sequence;
  });
  // A poisoned lock and a repeated request both answer nothing, and the caller then stops.
  return recorded.value_or(std::nullopt);
}

std::optional<PendingSignIn> take_own_request(AppHostState& state, const std::string& slug,
                                              std::uint64_t sequence) {
  return with_pending(state, [&](PendingSignIns& pending) { return pending.take(slug, sequence); })
      .value_or(std::nullopt);
}

// Runs when the timer fires or when the launcher cannot be woken. It ends the request with the
// timeout message only if the take still finds the entry under this sequence, that is, if the
// launcher has not already answered or replaced it.
void end_after_wait(fw::App app, std::string slug, std::uint64_t sequence) {
  if (auto entry = take_own_request(app_host_state(app), slug, sequence))
    fail_app_sign_in(app, slug, *entry, kTimeoutMessage);
}

void send_user_app_outside(fw::App& app, const std::string& slug, std::uint64_t sequence) {
  auto entry = take_own_request(app_host_state(app), slug, sequence);
  if (!entry) return;
  // A silent request cannot be handed to the browser, so it ends at once with a login_required
  // callback.
  if (entry->prompt_none) {
    fail_app_sign_in(app, slug, *entry, kRefusalMessage);
    return;
  }
  // The system browser comes up only when the person asked for the sign-in in the window.
  if (!take_window_activation(app, slug)) return;
  open_url_outside(app, entry->authorize_url.href(), [](core::Status<HostError> opened) {
    if (!opened) log_line("could not open the system browser: " + opened.error().text());
  });
}

void sign_in_steps(fw::App app, const core::AppSlug& slug, const core::Url& url) {
  auto& state = app_host_state(app);
  const std::string& label = slug.text();
  // The request is checked against the apps and site domains before anything is recorded.
  auto parsed = core::parse_authorize_request(domains_of(state), slug, url);
  if (auto* refused = std::get_if<core::AuthorizeError>(&parsed)) {
    log_line("refused an authorize request from " + label + ": " +
             core::describe_authorize_error(*refused));
    // A silent request that is refused shows no dialog; it is only logged.
    if (!core::has_prompt_none(url)) show_sign_in_problem(app, label, kRefusalMessage);
    return;
  }
  auto token = window_token_of(state, label);
  // With no token, the window is not one the shell tracks, and the request is dropped.
  if (!token) return;
  bool prompt_none = core::has_prompt_none(url);
  auto sequence = record_request(
      state, label,
      PendingSignIn{std::get<core::AuthorizeRequest>(parsed), url, 0, *token, prompt_none, false});
  if (!sequence) return;
  // User apps sign in through the system browser rather than through the launcher.
  if (core::is_user_app_slug(slug)) {
    send_user_app_outside(app, label, *sequence);
    return;
  }
  // A silent request shows no overlay, since there is nothing for the person to wait on.
  if (!prompt_none) eval_if_on_app_origin(app, label, kOverlayScript);
  // If the launcher window is gone or the script fails, the request ends now with the timeout
  // message instead of waiting out the timer.
  if (!eval_in_window(app, std::string(kLauncherLabel), std::string(kLauncherWakeScript))) {
    end_after_wait(app, label, *sequence);
    return;
  }
  // The wait is a timer, so no worker sleeps through it.
  app.runtime().spawn_after(
      std::chrono::milliseconds(kLauncherAnswerMs),
      [app, label, sequence = *sequence] { end_after_wait(app, label, sequence); });
}

}  // namespace

// Hands the steps to a task of their own, so that a caller on the main thread never waits.
void run_desktop_sign_in(fw::App app, core::AppSlug slug, core::Url authorize_url) {
  // The slug and URL are moved into the task, and app is copied, so nothing refers to the caller's
  // frame.
  app.runtime().spawn([app, slug = std::move(slug), url = std::move(authorize_url)] {
    sign_in_steps(app, slug, url);
  });
}

void fail_app_sign_in(fw::App& app, const std::string& slug, const PendingSignIn& entry,
                      std::string_view message) {
  // The log word depends only on whether message equals kTimeoutMessage by content; any other
  // message is logged as refused.
  log_line(slug + " not signed in (" +
           std::string(message == kTimeoutMessage ? "no answer" : "refused") + ")");
  // A silent request never shows a dialog. The window is instead sent to a login_required
  // callback, and only if the slug parses and the callback can be built.
  if (entry.prompt_none) {
    auto parsed = core::parse_app_slug(slug);
    if (!parsed) return;
    auto callback = core::login_required_callback(app_host_state(app).config.apps_domain, *parsed,
                                                  entry.request);
    if (callback) deliver_app_callback(app, slug, entry.window_token, callback->href());
    return;
  }
  // The overlay comes off before the dialog, and only if the window still shows its app's pages.
  eval_if_on_app_origin(app, slug, kOverlayRemovalScript);
  show_sign_in_problem(app, slug, message);
}

void deliver_app_callback(fw::App& app, const std::string& slug, std::uint64_t window_token,
                          const std::string& callback_url) {
  auto token = window_token_of(app_host_state(app), slug);
  // A window reopened under the same slug has a different token, so a callback for the old window
  // is dropped.
  if (!token || *token != window_token) return;
  auto url = current_url(app, slug);
  if (!url) return;  // the window is gone
  auto owner = core::app_slug_of_url(app_host_state(app).config.apps_domain, *url);
  // The current URL is checked again at delivery, since the page may have moved while the launcher
  // worked.
  if (!owner || owner->text() != slug) {
    log_line(slug + " left its own pages; its sign-in was dropped");
    return;
  }
  // The callback URL is quoted as a script string literal, so it goes into location.replace as
  // data.
  std::string script = "location.replace(" + core::script_string_literal(callback_url) + ")";
  (void)fw::call_on_main<bool>([&app, &slug, &script, &callback_url] {
    auto window = app.window(slug);
    if (!window) return false;
    // If the script cannot run, a plain navigation to the same URL is tried; the outcome is not
    // reported.
    if (!window->eval(script)) (void)window->navigate(callback_url);
    return true;
  });
}

}  // namespace corvella::apphost
