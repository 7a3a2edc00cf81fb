#include "apps/grants.h"

#include <cstdio>
#include <mutex>

#include "apps/app_records.h"
#include "apps/capability_registry.h"
#include "base/state_files.h"
#include "bridge/bridge_checks.h"
#include "links/app_origins.h"
#include "windows/message_dialogs.h"

namespace corvella::apphost {
namespace {

// Whoever changes the map holds this from the change until its text is on disk. Without it two
// changes could build their texts in one order and finish their writes in the other, leaving the
// older text in the file while the map holds the newer one, and the newer answer would be lost at
// the next start. It is taken before the grants lock, which is still released before the write,
// so the bridge never waits for the disk.
std::mutex& grants_file_turn() {
  static std::mutex turn;
  return turn;
}

std::optional<std::string> page_url_of(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!uri) return std::nullopt;
  return std::string(uri);
}

bool follow(core::PermissionDecision decision, fw::App& app, const core::AppSlug& slug,
            std::string_view kind, const PermissionQuestion& ask) {
  switch (decision) {
    case core::PermissionDecision::kAllow:
      return true;
    case core::PermissionDecision::kAsk:
      return ask_permission(app, slug, kind, ask);
    case core::PermissionDecision::kDeny:
      break;
  }
  return false;
}

}  // namespace

core::Status<HostError> store_grant(AppHostState& state, std::string_view slug,
                                    std::string_view capability, std::optional<GrantState> grant) {
  std::lock_guard turn(grants_file_turn());
  std::string text;
  {
    auto held = lock_or_error(state.grants);
    if (!held) return core::err(held.error());
    auto& grants = held.value().get();
    // Keys carry the registry's own id text where there is one, as the loader stores them.
    const core::CapabilitySpec* spec = core::find_capability(capability);
    GrantKey key{std::string(slug), std::string(spec ? spec->id : capability)};
    if (grant) {
      grants.insert_or_assign(std::move(key), *grant);
    } else {
      grants.erase(key);
    }
    text = core::grants_file_text(core::stored_grants(grants));
  }
  if (!state.grants_path) return core::ok();
  auto written = core::write_state_file(*state.grants_path, text);
  if (!written) return core::err(HostError::io(written.error()));
  return core::ok();
}

bool show_permission_question(const core::PermissionPrompt& prompt) {
  return fw::confirm_on_main_thread(prompt.title, prompt.body,
                                    std::string(core::kPermissionAllowLabel),
                                    std::string(core::kPermissionRefuseLabel));
}

bool ask_permission(fw::App& app, const core::AppSlug& slug, std::string_view kind,
                    const PermissionQuestion& ask) {
  const auto capability = core::prompted_capability(kind);
  if (!capability) return false;
  auto& state = app_host_state(app);
  auto record = find_app(state, slug);
  auto prompt = core::permission_prompt(*capability, record ? record->name : slug.text());
  if (!prompt) return false;
  const bool allowed = ask && ask(*prompt);
  auto stored = store_grant(state, slug.view(), *capability,
                            allowed ? GrantState::kGranted : GrantState::kDenied);
  if (!stored) {
    std::fprintf(stderr, "app-host: could not keep the %.*s choice for %s: %s\n",
                 static_cast<int>(capability->size()), capability->data(), slug.text().c_str(),
                 stored.error().text().c_str());
  }
  return allowed;
}

bool decide_app_permission(fw::App& app, const core::AppSlug& slug,
                           const std::optional<std::string>& page_url, std::string_view kind,
                           const PermissionQuestion& ask) {
  if (!page_url) return false;
  auto& state = app_host_state(app);
  // A page of another origin shown in the app's window never gets the app's devices.
  auto page_app = core::app_slug_of_url(state.config.apps_domain, *page_url);
  if (!page_app || *page_app != slug) return false;
  core::PermissionDecision decision = core::PermissionDecision::kDeny;
  {
    auto sessions = state.sessions.lock();
    if (!sessions) return false;
    auto grants = state.grants.lock();
    if (!grants) return false;
    auto found = sessions.value()->find(slug.text());
    if (found == sessions.value()->end()) return false;
    const auto& grant_map = grants.value().get();
    decision = core::web_permission_decision(
        found->second, kind, [&grant_map](std::string_view app_slug, std::string_view capability) {
          return core::find_grant(grant_map, app_slug, capability);
        });
  }
  return follow(decision, app, slug, kind, ask);
}

bool decide_tool_permission(fw::App& app, const core::AppSlug& tool_slug,
                            const std::optional<std::string>& page_url, std::string_view kind,
                            const PermissionQuestion& ask) {
  auto& state = app_host_state(app);
  std::optional<std::string_view> page;
  if (page_url) page = *page_url;
  const auto capability = core::tool_permission_capability(state.config.site_domain, page, kind);
  if (!capability) return false;
  core::GrantLookup grant = core::GrantLookup::kNone;
  {
    auto grants = state.grants.lock();
    if (!grants) return false;
    grant = core::find_grant(grants.value().get(), tool_slug.view(), *capability);
  }
  return follow(core::decision_of_grant(grant), app, tool_slug, kind, ask);
}

std::vector<std::string_view> permission_request_kinds(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return {"display-capture"};
    std::vector<std::string_view> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back("microphone");
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back("camera");
    if (kinds.empty()) kinds.push_back("other");
    return kinds;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {"geolocation"};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {"notifications"};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {"pointer-lock"};
  return {"other"};
}

bool allow_every_kind(std::span<const std::string_view> kinds,
                      const std::function<bool(std::string_view kind)>& decide) {
  if (kinds.empty() || !decide) return false;
  for (std::string_view kind : kinds) {
    if (!decide(kind)) return false;
  }
  return true;
}

bool app_permission_request(fw::App& app, const core::AppSlug& slug, WebKitWebView* view,
                            WebKitPermissionRequest* request) {
  auto kinds = permission_request_kinds(request);
  // The page is read for each kind: an earlier kind's question runs a loop in which the page
  // may have moved on.
  return allow_every_kind(kinds, [&](std::string_view kind) {
    return decide_app_permission(app, slug, page_url_of(view), kind);
  });
}

bool tool_permission_request(fw::App& app, const core::AppSlug& tool_slug, WebKitWebView* view,
                             WebKitPermissionRequest* request) {
  auto kinds = permission_request_kinds(request);
  return allow_every_kind(kinds, [&](std::string_view kind) {
    return decide_tool_permission(app, tool_slug, page_url_of(view), kind);
  });
}

}  // namespace corvella::apphost
