#include "bridge/bridge_endpoint.h"

#include <libsoup/soup.h>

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

// Far above any request the bridge answers; a larger body is refused without being read whole.
constexpr gsize kBodyReadCap = 4 * 1024 * 1024;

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
  BridgeHttpResponse response = status_response(200, origin);
  response.headers.emplace_back("Content-Type", core::kBridgeAnswerContentType);
  response.body = std::move(text);
  return response;
}

std::string page_url_of(fw::App& app, const std::string& label) {
  auto window = app.window(label);
  const char* uri =
      window && window->web_view() ? webkit_web_view_get_uri(window->web_view()) : nullptr;
  return uri ? uri : "";
}

std::uint64_t bridge_clock(const AppHostState& state) {
  auto elapsed = std::chrono::steady_clock::now() - state.started;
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
  auto grants = state.grants.lock();
  if (!grants) return std::nullopt;
  auto found = sessions.value()->find(slug.text());
  if (found == sessions.value()->end()) return core::BridgeOutcome(core::BridgeDrop{});
  core::BridgeSession& session = found->second;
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
  auto record = find_app(state, slug);
  return record ? record->name : slug.text();
}

std::string finish_pending(fw::App& app, AppHostState& state, const core::PendingRequest& pending) {
  if (core::needs_confirmation(pending) &&
      !confirm_bridge_request(app_name_of(state, pending.slug), pending.capability_id(),
                              pending.args)) {
    return core::confirmation_refused_answer(pending);
  }
  if (core::pending_route(pending) == core::PendingRoute::kNotifyAsk) {
    return core::notify_ask_answer(pending.v, pending.id,
                                   handle_notify_ask(app, pending.method, pending.args));
  }
  return core::handle_nfc_request(pending);
}

std::string read_body(WebKitURISchemeRequest* request, bool& cut) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char buffer[16384];
  while (true) {
    gssize read = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (read <= 0) break;
    body.append(buffer, static_cast<std::size_t>(read));
    if (body.size() > kBodyReadCap) {
      cut = true;
      break;
    }
  }
  g_object_unref(stream);
  return body;
}

void send_response(WebKitURISchemeRequest* request, const BridgeHttpResponse& response) {
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
}

}  // namespace

BridgeHttpResponse serve_bridge_request(fw::App& app, const std::string& label,
                                        const BridgeHttpRequest& request) {
  auto& state = app_host_state(app);
  std::optional<std::string_view> origin_view;
  if (request.origin) origin_view = *request.origin;
  auto envelope = core::check_bridge_envelope(state.config.apps_domain, label, origin_view,
                                              request.method, request.body);
  if (envelope.verdict != core::BridgeEnvelopeVerdict::kProceed) {
    std::optional<std::string> cors_origin;
    if (envelope.with_cors()) cors_origin = request.origin;
    return status_response(envelope.status(), cors_origin);
  }
  const std::string& origin = *request.origin;
  if (request.body_cut) return status_response(204, origin);
  auto outcome = check_request(state, *envelope.slug, request.body, page_url_of(app, label));
  if (!outcome) return status_response(500, origin);
  if (std::holds_alternative<core::BridgeDrop>(*outcome)) return status_response(204, origin);
  if (auto* answer = std::get_if<core::BridgeAnswer>(&*outcome))
    return answer_response(std::move(answer->text), origin);
  return answer_response(finish_pending(app, state, std::get<core::PendingRequest>(*outcome)),
                         origin);
}

void bridge_scheme_handler(fw::App& app, WebKitURISchemeRequest* request,
                           const std::string& label) {
  BridgeHttpRequest http;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  http.method = method ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) http.origin = origin;
  }
  http.body = read_body(request, http.body_cut);
  if (http.body_cut) http.body.clear();
  send_response(request, serve_bridge_request(app, label, http));
}

bool confirm_bridge_request(const std::string& app_name, std::string_view capability_id,
                            const std::optional<nlohmann::json>& args) {
  auto text = core::confirmation_text(app_name, capability_id, args);
  return fw::confirm_on_main_thread(text.title, text.body, text.confirm_label, text.cancel_label);
}

}  // namespace corvella::apphost
