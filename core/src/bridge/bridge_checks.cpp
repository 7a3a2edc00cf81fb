#include "bridge/bridge_checks.h"

#include <algorithm>
#include <utility>

#include "links/app_origins.h"

namespace corvella::core {
namespace {

BridgeAnswer refuse(const RawRequest& request, BridgeErrorCode code, std::string_view message) {
  return BridgeAnswer{bridge_error_answer(request.v, request.id, code, message)};
}

// The answer for a capability state that does not let requests through; nothing for the states
// that do (ready, needs_permission, download).
std::optional<BridgeErrorCode> refusal_of(const AvailabilityMap& availability,
                                          std::string_view capability_id) {
  const auto found = availability.find(capability_id);
  if (found == availability.end()) return BridgeErrorCode::kDisabled;
  switch (found->second) {
    case CapabilityState::kReady:
    case CapabilityState::kNeedsPermission:
    case CapabilityState::kDownload:
      return std::nullopt;
    case CapabilityState::kDenied:
      return BridgeErrorCode::kDenied;
    case CapabilityState::kUnsupportedDevice:
      return BridgeErrorCode::kUnsupportedDevice;
    case CapabilityState::kUnsupportedPlatform:
      return BridgeErrorCode::kUnsupportedPlatform;
    case CapabilityState::kRefusedByStore:
      return BridgeErrorCode::kRefusedByStore;
    case CapabilityState::kDisabled:
      break;
  }
  // Disabled, or a value outside the enumeration.
  return BridgeErrorCode::kDisabled;
}

}  // namespace

const std::optional<AppSlug>& BridgePageMemo::app_of(std::string_view apps_domain,
                                                     std::string_view page_url) {
  if (!judged_ || page_url != page_url_ || apps_domain != apps_domain_) {
    app_ = app_slug_of_url(apps_domain, page_url);
    apps_domain_.assign(apps_domain);
    page_url_.assign(page_url);
    judged_ = true;
  }
  return app_;
}

bool admit_bridge_request(BridgeRateWindow& window, std::uint64_t now_ms) {
  if (now_ms < window.start_ms || now_ms - window.start_ms >= window.length_ms) {
    window.start_ms = now_ms;
    window.count = 0;
  }
  if (window.count >= window.limit) return false;
  ++window.count;
  return true;
}

std::vector<std::uint32_t> protocol_versions(std::uint32_t first, std::uint32_t last) {
  std::vector<std::uint32_t> versions;
  for (std::uint64_t version = first; version <= last; ++version) {
    versions.push_back(static_cast<std::uint32_t>(version));
  }
  return versions;
}

std::optional<BridgeDrop> check_bridge_page_and_size(const BridgeSessionFacts& session,
                                                     std::string_view body,
                                                     std::string_view page_url) {
  // 1. The window must still show a page of its own app; anything else never reaches the app.
  const bool own_page =
      session.page_memo != nullptr
          ? session.page_memo->app_of(session.apps_domain, page_url) == session.slug
          : app_slug_of_url(session.apps_domain, page_url) == session.slug;
  if (!own_page) return BridgeDrop{BridgeDropReason::kWrongPage};
  // 2. The size is judged before a byte is parsed.
  if (body.size() > kMaxBridgeBodyBytes) return BridgeDrop{BridgeDropReason::kTooLarge};
  return std::nullopt;
}

BridgeOutcome handle_bridge_message(const BridgeSessionFacts& session, BridgeRateWindow& rate,
                                    std::string_view body, std::string_view page_url,
                                    std::uint64_t now_ms, const AvailabilityMap& availability,
                                    const GrantLookupFn& grants) {
  if (auto drop = check_bridge_page_and_size(session, body, page_url)) return *drop;
  return handle_bridge_reading(session, rate, read_bridge_message(body), now_ms, availability,
                               grants);
}

BridgeOutcome handle_bridge_reading(const BridgeSessionFacts& session, BridgeRateWindow& rate,
                                    BridgeMessageReading read, std::uint64_t now_ms,
                                    const AvailabilityMap& availability,
                                    const GrantLookupFn& grants) {
  // 3. Reading. A message that is not a request but still names its version and a usable id
  // is told so; anything less is dropped.
  if (!read.request) {
    if (const auto& head = read.head) {
      return BridgeAnswer{bridge_error_answer(head->v, head->id, BridgeErrorCode::kInvalidArgument,
                                              "malformed request")};
    }
    return BridgeDrop{BridgeDropReason::kUnreadable};
  }
  RawRequest& request = *read.request;

  // 4. The id is echoed in every answer from here on.
  if (!is_bridge_request_id(request.id)) return BridgeDrop{BridgeDropReason::kBadId};

  // 5. Rate.
  if (!admit_bridge_request(rate, now_ms)) {
    return refuse(request, BridgeErrorCode::kBusy, "too many requests");
  }

  // 6. Protocol version, before anything the version might change the meaning of.
  const auto versions = protocol_versions(kBridgeProtocolFirst, kBridgeProtocolLast);
  if (std::find(versions.begin(), versions.end(), request.v) == versions.end()) {
    return refuse(request, BridgeErrorCode::kUnsupported, "unsupported bridge protocol");
  }

  // 7. Capability.
  const CapabilitySpec* spec = find_capability(request.cap);
  if (spec == nullptr || !spec->declarable) {
    return refuse(request, BridgeErrorCode::kUnsupported, "unknown capability");
  }

  // 8. Method.
  if (!spec->methods.contains(request.method)) {
    return refuse(request, BridgeErrorCode::kInvalidArgument, "unknown method");
  }

  // 9. Declaration.
  if (!session.declares || !session.declares(spec->id)) {
    return refuse(request, BridgeErrorCode::kNotDeclared,
                  "the app did not declare this capability");
  }

  // 10. Platform.
  const PlatformEntry entry = platform_entry(*spec, session.platform);
  if (!is_provided(entry.mode)) {
    return refuse(request, BridgeErrorCode::kUnsupportedPlatform, "not on this system");
  }

  // 11. Version. A version text that does not parse cannot be met.
  const auto since = platform_since(entry);
  if (!since || session.shell_version < *since) {
    return refuse(request, BridgeErrorCode::kNeedsUpdate, "update Corvella");
  }

  // 12. Availability for this app.
  if (const auto code = refusal_of(availability, spec->id)) {
    return refuse(request, *code, "not available");
  }

  // 13. User activation, as the page claims it; the endpoint confirms with the person as well.
  const bool needs_activation = needs_user_activation(spec->id, request.method);
  if (needs_activation && !request.activation) {
    return refuse(request, BridgeErrorCode::kNeedsUserActivation, "needs a tap");
  }

  // 14. Grants. Without a way to look them up the person cannot have granted anything.
  if (!spec->permissions.empty()) {
    const GrantLookup grant = grants ? grants(session.slug.view(), spec->id) : GrantLookup::kNone;
    if (grant == GrantLookup::kNone) {
      return refuse(request, BridgeErrorCode::kNeedsPermission, "needs the person's permission");
    }
    if (grant != GrantLookup::kGranted) {
      return refuse(request, BridgeErrorCode::kDenied, "the person said no");
    }
  }

  // 15. Pending.
  return PendingRequest{
      .id = std::move(request.id),
      .slug = session.slug,
      .method = std::move(request.method),
      .args = std::move(request.args),
      .capability = spec,
      .v = request.v,
      .needs_activation = needs_activation,
  };
}

PendingRoute pending_route(const PendingRequest& request) {
  return request.capability_id() == "notify.ask" ? PendingRoute::kNotifyAsk : PendingRoute::kNfc;
}

bool needs_confirmation(const PendingRequest& request) {
  return request.needs_activation && request.capability_id() != "nfc";
}

std::string confirmation_refused_answer(const PendingRequest& request) {
  return bridge_error_answer(request.v, request.id, BridgeErrorCode::kCancelled,
                             "the person said no");
}

}  // namespace corvella::core
