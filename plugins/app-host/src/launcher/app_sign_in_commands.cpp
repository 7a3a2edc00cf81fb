/*
 * Launcher commands for the brokered sign-in. take_app_sign_in pops queued slugs until it finds
 * one with a stored request, marks it taken and answers its slug and authorize URL.
 * finish_app_sign_in either refuses the taken request, when no callback is given, or checks the
 * callback and has accept_callback match its state and build the app's own callback under the
 * store's lock. The built callback is then delivered to the window that asked. open_dev_app checks
 * its arguments and caller, then always refuses.
 */
#include "launcher/app_sign_in_commands.h"

#include <cstdio>
#include <variant>

#include "host/app_host_state.h"
#include "launcher/app_sign_in.h"
#include "links/authorize_rules.h"

namespace corvella::apphost {
namespace {

// A Refused error with no detail; its text is the fixed refusal wording.
HostError not_openable() { return HostError{HostError::Kind::Refused, {}}; }

CommandAnswer refuse_taken_request(fw::App& app, const std::string& slug) {
  auto& state = app_host_state(app);
  std::optional<PendingSignIn> refused;
  {
    // The block scope releases the store's lock before fail_app_sign_in scripts the window and
    // posts the dialog.
    CORVELLA_TRY_OR(pending, lock_or_error(state.pending_sign_ins), refuse);
    auto found = pending->requests.find(slug);
    // Only a request the launcher has taken is refused; one still queued stays.
    if (found != pending->requests.end() && found->second.taken) refused = pending->remove(slug);
  }
  if (refused) fail_app_sign_in(app, slug, *refused, kRefusalMessage);
  return AnswerValue();
}

struct Accepted {
  std::uint64_t window_token;
  std::string url;
};

// Under the store's lock: the built callback when the launcher's answer fits the taken request,
// nothing when it belongs to no such request.
core::Result<std::optional<Accepted>, HostError> accept_callback(AppHostState& state,
                                                                 const core::AppSlug& slug,
                                                                 const core::Url& callback) {
  const auto& apps_domain = state.config.apps_domain;
  CORVELLA_TRY(pending, lock_or_error(state.pending_sign_ins));
  // The callback is checked against the app's domain and slug before its query is read.
  if (!core::check_app_callback(apps_domain, slug, callback)) return core::err(not_openable());
  auto pairs = callback.query_pairs();
  auto code = core::only_query_value(pairs, "code");
  auto answered_state = core::only_query_value(pairs, "state");
  // The callback needs both a code and a state for only_query_value to find.
  if (!code || !answered_state) return core::err(not_openable());
  auto found = pending->requests.find(slug.text());
  // A state that does not match, or a request not yet taken, answers nothing rather than an error,
  // since the answer belongs to no waiting request.
  if (found == pending->requests.end() || !found->second.taken ||
      found->second.request.state != *answered_state)
    return std::optional<Accepted>();
  auto built = core::build_app_callback(apps_domain, slug, found->second.request, *code);
  // If build_app_callback answers anything but a URL, the callback is refused and the entry stays
  // in the store.
  if (!std::holds_alternative<core::Url>(built)) return core::err(not_openable());
  Accepted accepted{found->second.window_token, std::get<core::Url>(built).href()};
  (void)pending->remove(slug.text());
  return std::optional<Accepted>(std::move(accepted));
}

}  // namespace

CommandAnswer take_app_sign_in(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto pending = app_host_state(call.app).pending_sign_ins.lock();
  // A poisoned lock answers null, the same as an empty queue.
  if (!pending) return AnswerValue();
  auto& store = pending.value().get();
  while (!store.queue.empty()) {
    std::string slug = std::move(store.queue.front());
    store.queue.pop_front();
    auto found = store.requests.find(slug);
    // Queue entries whose request was replaced or removed are skipped, and the loop moves to the
    // next one.
    if (found == store.requests.end()) continue;
    // Only a taken request can be finished or refused by the launcher.
    found->second.taken = true;
    AnswerValue answer = AnswerValue::object();
    answer["slug"] = slug;
    answer["url"] = found->second.authorize_url.href();
    return answer;
  }
  return AnswerValue();
}

CommandAnswer finish_app_sign_in(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(callback_text, call.args.optional_text("callback"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  CORVELLA_TRY_OR(slug, parse_slug_arg(slug_text), refuse);
  // With no callback the launcher gives up, so the taken request ends with the refusal message.
  if (!callback_text) return refuse_taken_request(call.app, slug.text());
  auto callback = core::parse_url(*callback_text);
  if (!callback || !callback->query() ||
      !core::check_app_callback(app_host_state(call.app).config.apps_domain, slug, *callback))
    return refuse(not_openable());
  CORVELLA_TRY_OR(accepted, accept_callback(app_host_state(call.app), slug, *callback), refuse);
  // A callback matching no taken request is answered with null, not an error.
  if (!accepted) return AnswerValue();
  std::fprintf(stderr, "app-host: %s signed in\n", slug.text().c_str());
  deliver_app_callback(call.app, slug.text(), accepted->window_token, accepted->url);
  return AnswerValue();
}

CommandAnswer open_dev_app(CommandCall& call) {
  // Both arguments are read first, so a malformed call fails on them before the caller check.
  for (const char* key : {"slug", "url"}) CORVELLA_TRY_STATUS(call.args.text(key));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  return refuse(not_openable());
}

}  // namespace corvella::apphost
