// The bridge's fixed order of checks for one message from an app page.
//
// handle_bridge_message decides, without side effects beyond the window's rate counters,
// whether a message is dropped unanswered, answered at once with an error, or handed on as a
// PendingRequest to the code that does the work (a confirmation dialog, notify.ask, NFC). The
// caller takes the bridge-state lock, then the grants lock, holds both for the call, and
// releases both before any dialog or handler runs.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "apps/app_slug.h"
#include "apps/capability_registry.h"
#include "bridge/bridge_answers.h"
#include "bridge/bridge_request.h"
#include "shell/host_config_types.h"
#include "shell/shell_version.h"

namespace corvella::core {

// What the person said for one (app, capability) pair.
enum class GrantLookup : std::uint8_t {
  kGranted = 0,
  kDenied = 1,
  kNone = 2,  // never asked
};

// Looks the pair up in a grant map keyed by (slug, capability id) whose values are an
// enumeration with a kGranted member. Any stored value but kGranted reads as denied: a value the
// bridge cannot tell must never let a request through.
template <class GrantMap>
GrantLookup find_grant(const GrantMap& grants, std::string_view slug,
                       std::string_view capability_id) {
  const auto found = grants.find(typename GrantMap::key_type(slug, capability_id));
  if (found == grants.end()) return GrantLookup::kNone;
  using State = std::remove_cvref_t<decltype(found->second)>;
  return found->second == State::kGranted ? GrantLookup::kGranted : GrantLookup::kDenied;
}

// Asked only for a capability whose record lists permissions, with the session's slug.
using GrantLookupFn =
    std::function<GrantLookup(std::string_view slug, std::string_view capability_id)>;

// A window's fixed rate window: at most `limit` counted requests in each window of `length_ms`,
// a window starting with the first counted request after the previous one ran out.
struct BridgeRateWindow {
  static constexpr std::uint64_t kLengthMs = 10000;
  static constexpr std::uint32_t kLimit = 300;

  std::uint64_t length_ms = kLengthMs;
  std::uint64_t start_ms = 0;  // on the bridge clock; a new window starts at 0
  std::uint32_t limit = kLimit;
  std::uint32_t count = 0;

  bool operator==(const BridgeRateWindow&) const = default;
};

// Counts one request at `now_ms` (bridge clock) and says whether it is admitted. A clock value
// before the window start (the clock was reset) starts a new window rather than trusting it.
bool admit_bridge_request(BridgeRateWindow& window, std::uint64_t now_ms);

// The protocol versions this shell speaks.
inline constexpr std::uint32_t kBridgeProtocolFirst = 1;
inline constexpr std::uint32_t kBridgeProtocolLast = 1;

// Every version from first to last, ascending; empty when first > last.
std::vector<std::uint32_t> protocol_versions(std::uint32_t first, std::uint32_t last);

// The page a window's messages last came from and the app whose origin that page is on. A page
// posts many messages from one address, so the address is parsed only when it changes.
class BridgePageMemo {
 public:
  // app_slug_of_url(apps_domain, page_url), parsed again only when either differs from the
  // last call's.
  const std::optional<AppSlug>& app_of(std::string_view apps_domain, std::string_view page_url);

 private:
  bool judged_ = false;
  std::string apps_domain_;
  std::string page_url_;
  std::optional<AppSlug> app_;
};

// What the checks need to know about the window's session. Views and the callback must outlive
// the call; nothing is kept after it but what the page memo learns.
struct BridgeSessionFacts {
  std::string_view apps_domain;
  const AppSlug& slug;  // the window's app (its label)
  ShellVersion shell_version;
  ShellPlatform platform;
  // True when the app declared the capability (registry id, exact bytes).
  std::function<bool(std::string_view capability_id)> declares;
  // The window's own memo of its page; without one the page URL is parsed for every message.
  BridgePageMemo* page_memo = nullptr;
};

// A request that passed every check, for the handlers.
struct PendingRequest {
  std::string id;  // passed is_bridge_request_id
  AppSlug slug;    // the session's
  std::string method;
  std::optional<nlohmann::json> args;
  const CapabilitySpec* capability = nullptr;  // never null; points into the static registry
  std::uint32_t v = 0;
  // needs_user_activation(capability, method), whatever the page claimed.
  bool needs_activation = false;

  std::string_view capability_id() const { return capability->id; }
};

// Why a message gets no answer; for diagnostics, the page sees nothing either way.
enum class BridgeDropReason : std::uint8_t {
  kWrongPage,   // the window's page is not on the session's app origin
  kTooLarge,    // over kMaxBridgeBodyBytes
  kUnreadable,  // not a RawRequest, and no usable "v" and "id" to answer
  kBadId,       // the id fails is_bridge_request_id
};

struct BridgeDrop {
  BridgeDropReason reason;
};

// Sent with status 200.
struct BridgeAnswer {
  std::string text;
};

using BridgeOutcome = std::variant<BridgeDrop, BridgeAnswer, PendingRequest>;

// Runs the checks in their fixed order: page, size, reading, id, rate, protocol, capability,
// method, declaration, platform, version, availability, user activation, grants. `page_url` is
// the window's current URL (empty when unreadable), `now_ms` the bridge clock, `availability`
// the app's availability map. Only `rate` changes, and only for messages that reach the rate
// check.
BridgeOutcome handle_bridge_message(const BridgeSessionFacts& session, BridgeRateWindow& rate,
                                    std::string_view body, std::string_view page_url,
                                    std::uint64_t now_ms, const AvailabilityMap& availability,
                                    const GrantLookupFn& grants);

// handle_bridge_message in its two stages, for a caller that judges one body for several
// windows and reads it once. The first runs the checks made before a byte is parsed (page,
// size): the reason to drop the message, or nothing when it goes on to be read.
std::optional<BridgeDrop> check_bridge_page_and_size(const BridgeSessionFacts& session,
                                                     std::string_view body,
                                                     std::string_view page_url);
// The second runs the checks from reading on, given what read_bridge_message made of the body.
BridgeOutcome handle_bridge_reading(const BridgeSessionFacts& session, BridgeRateWindow& rate,
                                    BridgeMessageReading reading, std::uint64_t now_ms,
                                    const AvailabilityMap& availability,
                                    const GrantLookupFn& grants);

// What the endpoint does with a pending request after the locks are released.
enum class PendingRoute : std::uint8_t {
  kNotifyAsk,  // handle_notify_ask, answered with notify_ask_answer
  kNfc,        // handle_nfc_request, which also refuses every capability it does not know
};

PendingRoute pending_route(const PendingRequest& request);

// A gesture-only request is confirmed by the person first; NFC requests are not, since reading
// or writing a tag is itself the person's act.
bool needs_confirmation(const PendingRequest& request);

// The answer to a confirmation the person refused or dismissed.
std::string confirmation_refused_answer(const PendingRequest& request);

}  // namespace corvella::core
