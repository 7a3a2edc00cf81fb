// Feeds arbitrary bytes to the bridge as an app page's message: both readings, the ordered
// checks for two fixed windows (one where only notify.ask gets through, one where gesture- and
// permission-guarded capabilities do), and the handlers a pending request goes on to. Every
// answer must be JSON that the bridge itself would write, addressed to a usable id.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_strict.h"
#include "bridge/app_window_session.h"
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

// One app window: its bridge session and the app's availability, built once like a real
// window's, so that the session's page memo carries over from one message to the next as it
// does while a page posts.
struct FuzzWindow {
  BridgeSession session;
  AvailabilityMap availability;
};

FuzzWindow make_window(ShellPlatform platform, ShellVersion version,
                       std::span<const std::string> declared_ids) {
  static const AppSlug slug = *parse_app_slug("lunch");
  FuzzWindow window{
      .session = new_bridge_session("apps.example.com", "example.com", slug, platform, version,
                                    device_entry_names(declared_ids)),
      .availability = {},
  };
  for (const std::string& id : declared_ids) {
    window.availability.emplace(id, CapabilityState::kReady);
  }
  return window;
}

// Only notify.ask is declared and available.
FuzzWindow& notify_ask_window() {
  static FuzzWindow window =
      make_window(ShellPlatform::kLinux, {0, 3, 4}, std::vector<std::string>{"notify.ask"});
  return window;
}

// Every declarable capability is declared and every capability is ready.
FuzzWindow& everything_window() {
  static FuzzWindow window = [] {
    std::vector<std::string> declarable;
    for (const CapabilitySpec& spec : capability_registry()) {
      if (spec.declarable) declarable.emplace_back(spec.id);
    }
    FuzzWindow built = make_window(ShellPlatform::kAndroid, {1, 0, 0}, declarable);
    for (const CapabilitySpec& spec : capability_registry()) {
      built.availability.emplace(std::string(spec.id), CapabilityState::kReady);
    }
    return built;
  }();
  return window;
}

// `reading` is what the bridge made of the body, read once by the caller for both windows as a
// page's message is read once for its window; `strictly_read` is whether read_raw_request
// accepts it.
void run_window(std::string_view body, const BridgeMessageReading& reading, bool strictly_read,
                FuzzWindow& window) {
  static const std::map<std::pair<std::string, std::string>, GrantLookup> grants = {
      {{"lunch", "nfc"}, GrantLookup::kGranted},
      {{"lunch", "speechRecognition"}, GrantLookup::kGranted},
      {{"lunch", "location"}, GrantLookup::kDenied},
  };
  const GrantLookupFn lookup = [](std::string_view app, std::string_view capability) {
    return find_grant(grants, app, capability);
  };
  // Each message starts a fresh rate window, so that the count tells whether it was counted.
  BridgeRateWindow& rate = window.session.rate;
  rate = BridgeRateWindow{};
  const BridgeSessionFacts facts = bridge_session_facts(window.session);
  const auto drop = check_bridge_page_and_size(facts, body, "https://lunch.apps.example.com/");
  const BridgeOutcome outcome =
      drop ? BridgeOutcome(*drop)
           : handle_bridge_reading(facts, rate, reading, 1234, window.availability, lookup);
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
  // The bridge's own reading takes exactly the requests the strict one does.
  const BridgeMessageReading reading = read_bridge_message(body);
  require(reading.request.has_value() == strict.ok());
  require(!strict.ok() || (*reading.request == *strict && !reading.head));

  run_window(body, reading, strict.ok(), notify_ask_window());
  run_window(body, reading, strict.ok(), everything_window());
  return 0;
}
