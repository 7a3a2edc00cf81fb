// The person's answers about camera, microphone and location, per app (or tool): kept in the
// grant map of the app-host state and in "grants.json", and asked for when a page in an app or
// tool window wants one of them from the web view.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/application.h"
#include "apps/app_slug.h"
#include "bridge/grant_rules.h"
#include "host/app_host_state.h"
#include "host/host_error.h"
#include "windows/permission_reply.h"

namespace corvella::apphost {

// Records the answer for (slug, capability), or removes it when given nothing, then rewrites
// "grants.json" whole from the map (when the data folder is known). Fails with "lock" on a
// poisoned grants lock (nothing changed), or with the write's error (the map keeps the change).
// Any thread.
core::Status<HostError> store_grant(AppHostState& state, std::string_view slug,
                                    std::string_view capability, std::optional<GrantState> grant);

// Gets the decision: true allows.
using PermissionAnswer = std::function<void(bool allowed)>;

// What the person said: true for "Allow", false when they refused or closed the question, and
// nothing when the question went unanswered (its window went first).
using QuestionAnswer = std::function<void(std::optional<bool> allowed)>;

// Puts the question to the person without waiting.
using PermissionQuestion =
    std::function<void(const core::PermissionPrompt& prompt, QuestionAnswer answered)>;

// The question as a dialog on the main thread that belongs to the window `label`: when the window
// goes before the person answers, the question goes with it, unanswered.
PermissionQuestion window_permission_question(fw::App app, std::string label);

// Asks about camera, microphone or geolocation (any other kind is denied unasked), names the app
// as the app lookup knows it (or by its slug), stores the answer as granted or denied and passes
// it on, whether or not it could be stored. A question that goes unanswered denies this request
// and stores nothing: the person never said no.
void ask_permission(fw::App& app, const core::AppSlug& slug, std::string_view kind,
                    const PermissionQuestion& ask, PermissionAnswer decided);

// One kind of a request of the app window `slug` whose page is at `page_url`. Only a page on the
// app's own origin and the window's bridge session can get a device; a stored answer decides,
// otherwise the person is asked (with no lock held).
void decide_app_permission(fw::App& app, const core::AppSlug& slug,
                           const std::optional<std::string>& page_url, std::string_view kind,
                           const PermissionQuestion& ask, PermissionAnswer decided);

// One kind of a request of the tool window of `tool_slug`: only https pages of the maker's site,
// only camera, microphone and geolocation, stored under the tool's slug.
void decide_tool_permission(fw::App& app, const core::AppSlug& tool_slug,
                            const std::optional<std::string>& page_url, std::string_view kind,
                            const PermissionQuestion& ask, PermissionAnswer decided);

// The kinds a web-engine request stands for, in the order they are decided: a user-media request
// is "microphone" for audio and "camera" for video (both: microphone first), "display-capture"
// for a screen; then "geolocation", "notifications", "pointer-lock", and "other" for the rest.
std::vector<std::string_view> permission_request_kinds(WebKitPermissionRequest* request);

// Decides one kind, now or after asking.
using KindDecision = std::function<void(std::string_view kind, PermissionAnswer decided)>;

// Allowed only when every kind is; stops at the first refusal, so nothing more is asked. Each
// kind is decided once the one before it is.
void allow_every_kind(std::vector<std::string_view> kinds, KindDecision decide,
                      PermissionAnswer done);

// The permission handlers of app and tool windows (main thread): the web view's current page
// decides with every kind of the request, and the reply gets the decision.
void app_permission_request(fw::App& app, const core::AppSlug& slug, WebKitWebView* view,
                            WebKitPermissionRequest* request, fw::PermissionReply reply);
void tool_permission_request(fw::App& app, const core::AppSlug& tool_slug, WebKitWebView* view,
                             WebKitPermissionRequest* request, fw::PermissionReply reply);

}  // namespace corvella::apphost
