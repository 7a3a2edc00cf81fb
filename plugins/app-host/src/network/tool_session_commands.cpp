/*
 * Signs the tools in and out at the maker's site and keeps the session as a cookie for the site's
 * host, so windows whose labels start with "_tool-" pick it up when reloaded. Site requests go
 * only to the fixed tool-session URL, carry DPoP authorization and proof headers, and are capped
 * in size and time. Sign-in stores the session, sign-out deletes the cookie before telling the
 * site, and session state reports whether the cookie is there.
 */
#include "network/tool_session_commands.h"

#include <chrono>
#include <optional>
#include <string>

#include "application/website_data.h"
#include "host/app_host_state.h"
#include "network/fetch_rules.h"
#include "network/http_client.h"
#include "network/shell_fetch.h"
#include "network/tool_session.h"
#include "url/url.h"

namespace corvella::apphost {
namespace {

constexpr const char* kToolWindowPrefix = "_tool-";

struct SiteAnswer {
  long status = 0;
  std::string body;
};

struct SiteRequest {
  std::string method;
  std::string url;
  std::string authorization;
  std::string dpop;
  std::string body;
  unsigned time_limit_s = 0;
};

HostError not_openable() { return HostError{HostError::Kind::Refused, {}}; }

HostError site_failure(const fw::HttpError& error) {
  if (error.kind == fw::HttpFailure::kTooLarge)
    return HostError::failed("the site's answer was too large");
  // Once the answer has begun, any failure (the time limit too) cut its body short.
  if (error.answer_begun) return HostError::failed("the site's answer was cut short");
  // Order matters: a timeout after the answer has begun reports "cut short", and only a timeout
  // before any answer reports "did not answer in time".
  if (error.kind == fw::HttpFailure::kTimeout)
    return HostError::failed("the site did not answer in time");
  return HostError::failed("the site could not be reached");
}

struct SiteOrigin {
  std::string origin;
  std::string host;
};

SiteOrigin site_origin(const AppHostState& state) {
  std::string origin = "https://" + state.config.site_domain;
  auto parsed = core::parse_url(origin);
  // If the configured domain does not parse to a non-empty host, the raw domain text serves as the
  // cookie host.
  std::string host = parsed && parsed->host() && !parsed->host()->empty()
                         ? *parsed->host()
                         : state.config.site_domain;
  return {origin, host};
}

core::Result<std::string, HostError> site_origin_url(const AppHostState& state) {
  auto parsed = core::parse_url(site_origin(state).origin);
  if (!parsed) return core::err(not_openable());
  return parsed->href();
}

core::Result<SiteAnswer, HostError> send_site_request(const AppHostState& state,
                                                      const SiteRequest& site) {
  // This is an exact text comparison: any other spelling of the session URL is refused, even one
  // that parses to the same place.
  if (site.url != core::tool_session_url(state.config.site_domain))
    return core::err(not_openable());
  if (!core::is_dpop_authorization(site.authorization) || !core::is_dpop_proof(site.dpop))
    return core::err(not_openable());
  fw::HttpRequest request;
  request.method = site.method;
  request.url = site.url;
  request.headers = {{"authorization", site.authorization},
                     {"dpop", site.dpop},
                     {"content-type", "application/json"}};
  request.body = site.body;
  request.user_agent = fetch_user_agent(core::format_shell_version(state.config.shell_version));
  request.max_body_bytes = core::kToolSessionAnswerMaxBytes;
  request.time_limit = std::chrono::seconds(site.time_limit_s);
  CORVELLA_TRY_OR(answer, fw::http_send_and_wait(std::move(request)), site_failure);
  // Any status is an answer here; the callers decide what a non-200 means.
  return SiteAnswer{answer.status, core::decode_utf8_with_replacement(answer.body)};
}

core::Result<bool, HostError> has_session_cookie(const fw::App& app, const AppHostState& state) {
  CORVELLA_TRY(url, site_origin_url(state));
  CORVELLA_TRY_OR(cookies, fw::read_cookies(app, url), host_error_from_framework);
  for (const auto& cookie : cookies) {
    // A cookie of the right name with an empty value counts as absent.
    if (cookie.name == core::kSessionCookieName && !cookie.value.empty()) return true;
  }
  return false;
}

AnswerValue status_answer(long status) {
  AnswerValue answer = AnswerValue::object();
  answer["status"] = static_cast<std::uint16_t>(status);
  return answer;
}

CommandAnswer store_session(fw::App& app, AppHostState& state, const core::SessionCookie& cookie,
                            bool reload) {
  // Expiries at or past the bound are refused before anything is stored. The cookie takes whole
  // seconds, so 90500 ms becomes 90 s.
  if (cookie.expiry_ms >= core::kSessionExpiryBoundMs)
    return refuse(HostError::failed("bad expiry"));
  fw::CookieSpec spec{cookie.name, cookie.value, site_origin(state).host, "/",
                      static_cast<std::int64_t>(cookie.expiry_ms / 1000)};
  if (!fw::add_cookie(app, spec))
    return refuse(HostError::failed("the tools' sign-in could not be stored"));
  if (reload) fw::reload_windows_with_prefix(app, kToolWindowPrefix);
  AnswerValue answer = status_answer(200);
  answer["sessionId"] = cookie.session_id;
  answer["expiresAt"] = cookie.expiry_ms;
  return answer;
}

}  // namespace

CommandAnswer tool_sign_in(CommandCall& call) {
  CORVELLA_TRY(url, call.args.text("url"));
  CORVELLA_TRY(authorization, call.args.text("authorization"));
  CORVELLA_TRY(dpop, call.args.text("dpop"));
  CORVELLA_TRY(replaces, call.args.optional_text("replaces"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto& state = app_host_state(call.app);
  const SiteRequest sign_in{"POST",
                            url,
                            authorization,
                            dpop,
                            core::tool_sign_in_body(replaces),
                            core::kToolSignInTimeoutSeconds};
  CORVELLA_TRY_OR(answer, send_site_request(state, sign_in), refuse);
  // A site status other than 200 is passed back as the answer's status, not as an error. A 200
  // whose body does not parse answers 502.
  if (answer.status != 200) return status_answer(answer.status);
  auto cookie = core::parse_tool_session_answer(answer.body, core::now_ms());
  if (!cookie) return status_answer(502);
  auto present = has_session_cookie(call.app, state);
  // Tool windows are reloaded unless this sign-in replaces a session and the cookie is already
  // there. A failed cookie read counts as absent, so it also reloads.
  bool reload = !replaces || !(present && present.value());
  return store_session(call.app, state, *cookie, reload);
}

CommandAnswer tool_sign_out(CommandCall& call) {
  // All four arguments are optional, so sign-out clears the local cookie even without them.
  // values[3] is the session id used for the sign-out body.
  std::optional<std::string> values[4];
  const char* keys[4] = {"url", "authorization", "dpop", "sessionId"};
  for (int i = 0; i < 4; ++i) {
    CORVELLA_TRY(read, call.args.optional_text(keys[i]));
    values[i] = std::move(read);
  }
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto& state = app_host_state(call.app);
  CORVELLA_TRY_OR(origin, site_origin_url(state), refuse);
  // The cookie is deleted and the tool windows reloaded before the site is told, so the local
  // sign-out does not wait on the site's DELETE.
  CORVELLA_TRY_STATUS_OR(
      fw::delete_cookies(call.app, origin, std::string(core::kSessionCookieName)), refuse);
  fw::reload_windows_with_prefix(call.app, kToolWindowPrefix);
  auto body = core::tool_sign_out_body(values[3]);
  if (values[0] && values[1] && values[2] && body) {
    // Ending the session at the site is a courtesy: its outcome does not change the answer.
    (void)send_site_request(state, {"DELETE", *values[0], *values[1], *values[2], *body,
                                    core::kToolSignOutTimeoutSeconds});
  }
  return AnswerValue();
}

CommandAnswer tool_session_state(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  // A failed cookie read is refused rather than reported as absent.
  CORVELLA_TRY_OR(present, has_session_cookie(call.app, app_host_state(call.app)), refuse);
  AnswerValue answer = AnswerValue::object();
  answer["present"] = present;
  return answer;
}

}  // namespace corvella::apphost
