/*
 * Decides WebKit permission requests for app and tool windows from the stored grants, asks the
 * person when the rules call for it, and stores the answer. A request is split into kinds such as
 * microphone and camera. allow_every_kind decides them one after another through callbacks,
 * stopping at the first refusal, and decide_request reports the result on the PermissionReply.
 * Each kind is judged against the page URL at that moment. follow turns a decision into an
 * immediate answer or a question shown with ask_for_window, and store_grant updates the grants map
 * and writes its text under a separate file-turn mutex.
 */
#include "apps/grants.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "apps/app_records.h"
#include "apps/capability_registry.h"
#include "base/gobject_ptr.h"
#include "base/state_files.h"
#include "bridge/bridge_checks.h"
#include "links/app_origins.h"
#include "windows/message_dialogs.h"
#include "windows/window_label.h"

namespace corvella::apphost {
namespace {

// Whoever changes the map holds this from the change until its text is on disk. Without it two
// changes could build their texts in one order and finish their writes in the other, leaving the
// older text in the file while the map holds the newer one, and the newer answer would be lost at
// the next start. It is taken before the grants lock, which is still released before the write,
// so the bridge never waits for the disk.
std::mutex& grants_file_turn() {
  // A function-local static, built once on first use, so every caller shares the same mutex.
  static std::mutex turn;
  return turn;
}

std::optional<std::string> page_url_of(WebKitWebView* view) {
  // A null view or a view without a URI gives nullopt. decide_app_permission then denies.
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!uri) return std::nullopt;
  return std::string(uri);
}

// kAllow answers true at once, and kAsk hands the answer callback to ask_permission. kDeny, and
// any value outside the switch, fall through to false.
void follow(core::PermissionDecision decision, fw::App& app, const core::AppSlug& slug,
            std::string_view kind, const PermissionQuestion& ask, PermissionAnswer decided) {
  switch (decision) {
    case core::PermissionDecision::kAllow:
      decided(true);
      return;
    case core::PermissionDecision::kAsk:
      ask_permission(app, slug, kind, ask, std::move(decided));
      return;
    case core::PermissionDecision::kDeny:
      break;
  }
  decided(false);
}

// A storage failure is only logged; the caller still passes the person's answer on to the page.
void keep_answer(AppHostState& state, const core::AppSlug& slug, std::string_view capability,
                 bool allowed) {
  auto stored = store_grant(state, slug.view(), capability,
                            allowed ? GrantState::kGranted : GrantState::kDenied);
  if (!stored) {
    // %.*s is used because a string_view need not end in a NUL.
    std::fprintf(stderr, "app-host: could not keep the %.*s choice for %s: %s\n",
                 static_cast<int>(capability.size()), capability.data(), slug.text().c_str(),
                 stored.error().text().c_str());
  }
}

// Decides the kinds from `next` on; shares the list with the steps still to come.
void decide_from(std::shared_ptr<const std::vector<std::string_view>> kinds, std::size_t next,
                 KindDecision decide, PermissionAnswer done) {
  // Reaching the end means every earlier kind was allowed. For ["microphone", "camera"],
  // microphone is decided at 0, then camera at 1 once the first answer is true, and next == 2 ==
  // size reports true.
  if (next == kinds->size()) {
    done(true);
    return;
  }
  std::string_view kind = (*kinds)[next];
  // The callback owns a share of the list and the next index, so the chain can resume whenever a
  // question is answered later.
  decide(kind, [kinds, next, decide, done = std::move(done)](bool allowed) mutable {
    if (!allowed) {
      done(false);
      return;
    }
    decide_from(std::move(kinds), next + 1, std::move(decide), std::move(done));
  });
}

// Every kind of the request, each decided with the web view's page as it is then: a question
// about an earlier kind waits for the person, and the page may have moved on meanwhile.
void decide_request(WebKitWebView* view, WebKitPermissionRequest* request,
                    fw::PermissionReply reply,
                    std::function<void(const std::optional<std::string>& page,
                                       std::string_view kind, PermissionAnswer decided)>
                        decide_kind) {
  // The view is retained so that kinds decided after a question still read the current page URL
  // from a live view.
  auto held = fw::GObjectPtr<WebKitWebView>::retain(view);
  allow_every_kind(
      permission_request_kinds(request),
      [held, decide_kind = std::move(decide_kind)](std::string_view kind,
                                                   PermissionAnswer decided) {
        decide_kind(page_url_of(held.get()), kind, std::move(decided));
      },
      [reply](bool allowed) { reply.decide(allowed); });
}

}  // namespace

core::Status<HostError> store_grant(AppHostState& state, std::string_view slug,
                                    std::string_view capability, std::optional<GrantState> grant) {
  // The turn is taken before the grants lock and held through the write. The map lock itself
  // covers only the change and the building of the text.
  std::lock_guard turn(grants_file_turn());
  std::string text;
  {
    CORVELLA_TRY(held, lock_or_error(state.grants));
    auto& grants = held.get();
    // Keys carry the registry's own id text where there is one, as the loader stores them.
    const core::CapabilitySpec* spec = core::find_capability(capability);
    // If the registry knows the capability, its id becomes the key; otherwise the given text is
    // used as is.
    GrantKey key{std::string(slug), std::string(spec ? spec->id : capability)};
    if (grant) {
      grants.insert_or_assign(std::move(key), *grant);
    } else {
      // Erasing a key that is not there leaves the map unchanged and still rewrites the file.
      grants.erase(key);
    }
    // The text is built inside the lock, so it matches the map exactly as this change left it.
    text = core::grants_file_text(core::stored_grants(grants));
  }
  // Without a grants path, the change lives only in memory and still succeeds.
  if (!state.grants_path) return core::ok();
  CORVELLA_TRY_STATUS_OR(core::write_state_file(*state.grants_path, text), HostError::io);
  return core::ok();
}

PermissionQuestion window_permission_question(fw::App app, std::string label) {
  return [app, label = std::move(label)](const core::PermissionPrompt& prompt,
                                         QuestionAnswer answered) {
    // The window is looked up by label each time a question is asked. A missing window passes a
    // null parent to ask_for_window.
    auto window = app.window(label);
    fw::ask_for_window(window ? window->gtk_window() : nullptr, prompt.title, prompt.body,
                       std::string(core::kPermissionAllowLabel),
                       std::string(core::kPermissionRefuseLabel), std::move(answered));
  };
}

void ask_permission(fw::App& app, const core::AppSlug& slug, std::string_view kind,
                    const PermissionQuestion& ask, PermissionAnswer decided) {
  const auto capability = core::prompted_capability(kind);
  // A kind with no prompted capability, or an empty question, is denied without asking.
  if (!capability || !ask) return decided(false);
  auto& state = app_host_state(app);
  auto record = find_app(state, slug);
  // The prompt names the app by its record's name when one is found, and otherwise by the slug
  // text.
  auto prompt = core::permission_prompt(*capability, record ? record->name : slug.text());
  if (!prompt) return decided(false);
  // No lock is held while the person decides; the answer is kept when it comes.
  ask(*prompt, [app, slug, capability = std::string(*capability),
                decided = std::move(decided)](std::optional<bool> allowed) mutable {
    // An unanswered question (nullopt) is a denial and stores nothing. A yes or no is kept as a
    // grant before the page is answered.
    if (!allowed) return decided(false);
    keep_answer(app_host_state(app), slug, capability, *allowed);
    decided(*allowed);
  });
}

void decide_app_permission(fw::App& app, const core::AppSlug& slug,
                           const std::optional<std::string>& page_url, std::string_view kind,
                           const PermissionQuestion& ask, PermissionAnswer decided) {
  if (!page_url) return decided(false);
  auto& state = app_host_state(app);
  // A page of another origin shown in the app's window never gets the app's devices.
  auto page_app = core::app_slug_of_url(state.config.apps_domain, *page_url);
  if (!page_app || *page_app != slug) return decided(false);
  core::PermissionDecision decision = core::PermissionDecision::kDeny;
  {
    // The sessions lock is taken first, then the grants lock. Both are released at the end of this
    // block, before follow can ask a question. An app without a session is denied.
    auto sessions = state.sessions.lock();
    if (!sessions) return decided(false);
    auto grants = state.grants.lock();
    if (!grants) return decided(false);
    auto found = sessions.value()->find(slug.text());
    if (found == sessions.value()->end()) return decided(false);
    const auto& grant_map = grants.value().get();
    decision = core::web_permission_decision(
        found->second, kind, [&grant_map](std::string_view app_slug, std::string_view capability) {
          return core::find_grant(grant_map, app_slug, capability);
        });
  }
  follow(decision, app, slug, kind, ask, std::move(decided));
}

void decide_tool_permission(fw::App& app, const core::AppSlug& tool_slug,
                            const std::optional<std::string>& page_url, std::string_view kind,
                            const PermissionQuestion& ask, PermissionAnswer decided) {
  auto& state = app_host_state(app);
  std::optional<std::string_view> page;
  if (page_url) page = *page_url;
  // The capability comes from the site domain, the page (which may be absent) and the kind.
  // nullopt means the kind is refused for tools.
  const auto capability = core::tool_permission_capability(state.config.site_domain, page, kind);
  if (!capability) return decided(false);
  core::GrantLookup grant = core::GrantLookup::kNone;
  {
    auto grants = state.grants.lock();
    if (!grants) return decided(false);
    grant = core::find_grant(grants.value().get(), tool_slug.view(), *capability);
  }
  // The grant lookup, none included, is turned into allow, ask or deny by decision_of_grant.
  follow(core::decision_of_grant(grant), app, tool_slug, kind, ask, std::move(decided));
}

std::vector<std::string_view> permission_request_kinds(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // A display-capture request yields that kind alone, whatever other devices it names.
    if (webkit_user_media_permission_is_for_display_device(media)) return {"display-capture"};
    std::vector<std::string_view> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back("microphone");
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back("camera");
    // A media request naming neither audio nor video still yields one kind, so it is never allowed
    // without a decision.
    if (kinds.empty()) kinds.push_back("other");
    return kinds;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {"geolocation"};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {"notifications"};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {"pointer-lock"};
  // Request types not listed above are all reported as "other".
  return {"other"};
}

void allow_every_kind(std::vector<std::string_view> kinds, KindDecision decide,
                      PermissionAnswer done) {
  // An empty list or a missing decider answers false at once, so a request with no kinds is never
  // allowed.
  if (kinds.empty() || !decide) return done(false);
  decide_from(std::make_shared<const std::vector<std::string_view>>(std::move(kinds)), 0,
              std::move(decide), std::move(done));
}

void app_permission_request(fw::App& app, const core::AppSlug& slug, WebKitWebView* view,
                            WebKitPermissionRequest* request, fw::PermissionReply reply) {
  // App questions are shown over the window labelled with the slug text; tool questions use
  // tool_window_label instead.
  auto ask = window_permission_question(app, slug.text());
  decide_request(view, request, std::move(reply),
                 [app, slug, ask](const std::optional<std::string>& page, std::string_view kind,
                                  PermissionAnswer decided) mutable {
                   decide_app_permission(app, slug, page, kind, ask, std::move(decided));
                 });
}

void tool_permission_request(fw::App& app, const core::AppSlug& tool_slug, WebKitWebView* view,
                             WebKitPermissionRequest* request, fw::PermissionReply reply) {
  auto ask = window_permission_question(app, core::tool_window_label(tool_slug));
  decide_request(view, request, std::move(reply),
                 [app, tool_slug, ask](const std::optional<std::string>& page,
                                       std::string_view kind, PermissionAnswer decided) mutable {
                   decide_tool_permission(app, tool_slug, page, kind, ask, std::move(decided));
                 });
}

}  // namespace corvella::apphost
