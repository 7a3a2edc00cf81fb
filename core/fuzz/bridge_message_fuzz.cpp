// Feeds arbitrary bytes to the bridge as an app page's message: both readings, the ordered
// checks for two fixed windows (one where only notify.ask gets through, one where gesture- and
// permission-guarded capabilities do), and the handlers a pending request goes on to. Every
// answer must be JSON that the bridge itself would write, addressed to a usable id.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_strict.h"
#include "bridge/bridge_checks.h"
#include "bridge/device_arguments.h"
#include "bridge/nfc_requests.h"
#include "bridge/notify_ask.h"

namespace {

using namespace corvella::core;

void require(bool holds) {
  if (!holds) std::abort();
}

// An answer is compact JSON with sorted members, "ok" and a plain id.
void check_answer(const std::string& text) {
  const auto parsed = parse_json_strict(text, kMaxBridgeBodyBytes);
  require(parsed.ok() && parsed->is_object());
  require(write_json_sorted(*parsed) == text);
  require(parsed->contains("ok") && (*parsed)["ok"].is_boolean());
  require(parsed->contains("id") && (*parsed)["id"].is_string());
  require(is_bridge_request_id((*parsed)["id"].get<std::string>()));
  require(parsed->contains("v") && read_u32((*parsed)["v"]).ok());
}

void follow_pending(const PendingRequest& pending) {
  require(pending.capability != nullptr);
  require(is_bridge_request_id(pending.id));
  if (pending_route(pending) == PendingRoute::kNotifyAsk) {
    const auto call = read_notify_ask_call(pending.method, pending.args);
    const auto state = call.ok() ? NotifyState::kDefault : NotifyState::kUnavailable;
    check_answer(notify_ask_answer(pending.v, pending.id, state));
  } else {
    check_answer(handle_nfc_request(pending));
  }
  if (needs_confirmation(pending)) {
    check_answer(confirmation_refused_answer(pending));
    (void)confirmation_text("Lunch", pending.capability_id(), pending.args);
  }
  // Whatever the capability, its arguments also go through the NFC readers.
  PendingRequest as_nfc = pending;
  as_nfc.capability = find_capability("nfc");
  check_answer(handle_nfc_request(as_nfc));
  (void)share_lines(pending.args);
}

// The two windows' availability, built once: rebuilding a map per input cost more than the
// message itself.
const AvailabilityMap& only_notify_ask() {
  static const AvailabilityMap availability = {{"notify.ask", CapabilityState::kReady}};
  return availability;
}

const AvailabilityMap& everything_ready() {
  static const AvailabilityMap availability = [] {
    AvailabilityMap all;
    for (const CapabilitySpec& spec : capability_registry()) {
      all.emplace(std::string(spec.id), CapabilityState::kReady);
    }
    return all;
  }();
  return availability;
}

// `strictly_read` is whether read_raw_request accepts the body, read once by the caller.
void run_window(std::string_view body, bool strictly_read, ShellPlatform platform,
                ShellVersion version, bool declares_everything,
                const AvailabilityMap& availability) {
  static const AppSlug slug = *parse_app_slug("lunch");
  static const std::map<std::pair<std::string, std::string>, GrantLookup> grants = {
      {{"lunch", "nfc"}, GrantLookup::kGranted},
      {{"lunch", "speechRecognition"}, GrantLookup::kGranted},
      {{"lunch", "location"}, GrantLookup::kDenied},
  };
  const BridgeSessionFacts facts{
      .apps_domain = "apps.example.com",
      .slug = slug,
      .shell_version = version,
      .platform = platform,
      .declares = [&](std::string_view id) { return declares_everything || id == "notify.ask"; },
  };
  const GrantLookupFn lookup = [](std::string_view app, std::string_view capability) {
    const auto found = grants.find({std::string(app), std::string(capability)});
    return found == grants.end() ? GrantLookup::kNone : found->second;
  };
  BridgeRateWindow rate;
  const auto outcome = handle_bridge_message(facts, rate, body, "https://lunch.apps.example.com/",
                                             1234, availability, lookup);
  if (const auto* answer = std::get_if<BridgeAnswer>(&outcome)) {
    check_answer(answer->text);
    // Only a malformed request is answered without passing the rate check.
    require(strictly_read == (rate.count == 1));
  } else if (const auto* pending = std::get_if<PendingRequest>(&outcome)) {
    require(strictly_read && rate.count == 1);
    follow_pending(*pending);
  } else {
    require(rate.count == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  const auto strict = read_raw_request(body);
  // Both readings agree on an object request that the strict one accepts.
  if (strict.ok()) {
    if (const auto head = read_bridge_request_head(body)) {
      require(head->v == strict->v && head->id == strict->id);
    }
  }

  run_window(body, strict.ok(), ShellPlatform::kLinux, {0, 3, 4}, false, only_notify_ask());
  run_window(body, strict.ok(), ShellPlatform::kAndroid, {1, 0, 0}, true, everything_ready());
  return 0;
}
