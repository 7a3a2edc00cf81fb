/*
 * Serves the bridge requests of app pages. The scheme handler turns a scheme request into a
 * BridgeHttpRequest, and serve_bridge_request checks its envelope. It then runs the bridge checks
 * under the sessions lock and then the grants lock, which gives a dropped request, an answer text
 * or a pending request. A pending request goes to its handler at once, or once the person confirms
 * in a dialog tied to the sending window. The respond callback carries the response back to the
 * scheme reply.
 */
#include "bridge/bridge_endpoint.h"

#include "apps/app_records.h"
#include "bridge/bridge_answers.h"
#include "bridge/bridge_checks.h"
#include "bridge/bridge_envelope.h"
#include "bridge/device_arguments.h"
#include "bridge/nfc_requests.h"
#include "bridge/notify_ask_handler.h"
#include "host/app_host_state.h"
#include "windows/message_dialogs.h"

namespace corvella::apphost {
namespace {

// Without an origin only the no-store header is sent; with one, the CORS headers for that origin
// are sent instead.
BridgeHttpResponse status_response(int status, const std::optional<std::string>& origin) {
  BridgeHttpResponse response;
  response.status = status;
  if (!origin) {
    auto header = core::bridge_no_store_header();
    response.headers.emplace_back(header.name, header.value);
    return response;
  }
  for (auto& header : core::bridge_cors_headers(*origin))
    response.headers.emplace_back(header.name, std::move(header.value));
  return response;
}

BridgeHttpResponse answer_response(std::string text, const std::string& origin) {
  // An answer reuses the CORS headers of status_response and adds the content type.
  BridgeHttpResponse response = status_response(200, origin);
  response.headers.emplace_back("Content-Type", core::kBridgeAnswerContentType);
  response.body = std::move(text);
  return response;
}

std::string page_url_of(fw::App& app, const std::string& label) {
  auto window = app.window(label);
  // A missing window, or one without a URL, gives an empty page URL, and the bridge checks see
  // that empty URL.
  return window ? window->url().value_or("") : "";
}

std::uint64_t bridge_clock(const AppHostState& state) {
  auto elapsed = std::chrono::steady_clock::now() - state.started;
  // A negative elapsed time gives a clock of 0, so it is never passed on as a negative duration.
  if (elapsed.count() < 0) return 0;
  return core::bridge_clock_ms(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
}

// Runs the checks under the bridge-state lock, then the grants lock; both are released before
// anything is shown or handled. Nothing answered means the locks were poisoned.
std::optional<core::BridgeOutcome> check_request(AppHostState& state, const core::AppSlug& slug,
                                                 const std::string& body,
                                                 const std::string& page_url) {
  auto sessions = state.sessions.lock();
  if (!sessions) return std::nullopt;
  // Taken second, while the sessions lock is still held; both stay held until this function
  // returns.
  auto grants = state.grants.lock();
  if (!grants) return std::nullopt;
  auto found = sessions.value()->find(slug.text());
  // A slug without a session has its request dropped, which serve_bridge_request answers with 204.
  if (found == sessions.value()->end()) return core::BridgeOutcome(core::BridgeDrop{});
  core::BridgeSession& session = found->second;
  // Availability is derived from the capability names that the session declares.
  auto availability = core::capability_availability(
      core::device_entry_names(core::declared_capability_names(session)));
  const auto& grant_map = grants.value().get();
  return core::handle_bridge_message(
      core::bridge_session_facts(session), session.rate, body, page_url, bridge_clock(state),
      availability, [&grant_map](std::string_view app, std::string_view capability) {
        return core::find_grant(grant_map, app, capability);
      });
}

std::string app_name_of(AppHostState& state, const core::AppSlug& slug) {
  // Falls back to the slug text when no app record is found.
  auto record = find_app(state, slug);
  return record ? record->name : slug.text();
}

// The capability's own handler, once nothing more is asked.
std::string handle_pending(fw::App& app, const core::PendingRequest& pending) {
  // Notify-ask requests go to handle_notify_ask; every other pending route goes to the NFC
  // handler.
  if (core::pending_route(pending) == core::PendingRoute::kNotifyAsk) {
    return core::notify_ask_answer(pending.v, pending.id,
                                   handle_notify_ask(app, pending.method, pending.args));
  }
  return core::handle_nfc_request(pending);
}

void finish_pending(fw::App& app, AppHostState& state, const std::string& label,
                    const core::PendingRequest& pending, const std::string& origin,
                    BridgeRespond respond) {
  // A request that needs no confirmation is answered at once, without a dialog.
  if (!core::needs_confirmation(pending)) {
    respond(answer_response(handle_pending(app, pending), origin));
    return;
  }
  // The reply is held while the person decides; the page and the rest of the shell run on.
  confirm_bridge_request(
      app, label, app_name_of(state, pending.slug), pending.capability_id(), pending.args,
      [app, pending, origin, respond = std::move(respond)](bool confirmed) mutable {
        // A refusal, a dismissal or a lost window gives the refusal answer, and the handler never
        // runs.
        std::string answer =
            confirmed ? handle_pending(app, pending) : core::confirmation_refused_answer(pending);
        respond(answer_response(std::move(answer), origin));
      });
}

BridgeHttpRequest bridge_http_request(fw::SchemeRequest&& request) {
  BridgeHttpRequest http;
  http.method = std::move(request.method);
  http.origin = request.header("Origin");
  http.body_cut = request.body_cut;
  // A cut body stays empty; once the envelope passes, serve_bridge_request answers such a request
  // with 204.
  if (!http.body_cut) http.body = std::move(request.body);
  return http;
}

fw::SchemeResponse scheme_response(BridgeHttpResponse response) {
  return {response.status, std::move(response.headers), std::move(response.body), std::nullopt};
}

}  // namespace

void serve_bridge_request(fw::App& app, const std::string& label, const BridgeHttpRequest& request,
                          BridgeRespond respond) {
  auto& state = app_host_state(app);
  std::optional<std::string_view> origin_view;
  if (request.origin) origin_view = *request.origin;
  auto envelope = core::check_bridge_envelope(state.config.apps_domain, label, origin_view,
                                              request.method, request.body);
  if (envelope.verdict != core::BridgeEnvelopeVerdict::kProceed) {
    std::optional<std::string> cors_origin;
    // The origin is echoed back only for verdicts whose with_cors() is true; the others get the
    // no-store header.
    if (envelope.with_cors()) cors_origin = request.origin;
    respond(status_response(envelope.status(), cors_origin));
    return;
  }
  const std::string& origin = *request.origin;
  // An oversized body is answered with 204 before any lock is taken.
  if (request.body_cut) return respond(status_response(204, origin));
  auto outcome = check_request(state, *envelope.slug, request.body, page_url_of(app, label));
  // No outcome means a lock was poisoned, so the request gets a 500.
  if (!outcome) return respond(status_response(500, origin));
  if (std::holds_alternative<core::BridgeDrop>(*outcome))
    return respond(status_response(204, origin));
  if (auto* answer = std::get_if<core::BridgeAnswer>(&*outcome))
    return respond(answer_response(std::move(answer->text), origin));
  // The only alternative left in the outcome is a pending request.
  finish_pending(app, state, label, std::get<core::PendingRequest>(*outcome), origin,
                 std::move(respond));
}

void bridge_scheme_handler(fw::App& app, fw::SchemeRequest request, fw::SchemeReply reply) {
  // The label is copied first, because the request is moved into bridge_http_request afterwards.
  const std::string label = request.window_label;
  serve_bridge_request(
      app, label, bridge_http_request(std::move(request)),
      [reply](BridgeHttpResponse response) { reply.answer(scheme_response(std::move(response))); });
}

void confirm_bridge_request(fw::App& app, const std::string& label, const std::string& app_name,
                            std::string_view capability_id,
                            const std::optional<nlohmann::json>& args,
                            std::function<void(bool confirmed)> answered) {
  auto text = core::confirmation_text(app_name, capability_id, args);
  // When the window is gone, the dialog is shown without a parent window.
  auto window = app.window(label);
  // A question that goes unanswered with its window is a refusal too.
  fw::ask_for_window(window ? window->gtk_window() : nullptr, text.title, text.body,
                     text.confirm_label, text.cancel_label,
                     [answered = std::move(answered)](std::optional<bool> confirmed) {
                       answered(confirmed.value_or(false));
                     });
}

}  // namespace corvella::apphost
