// The HTTP envelope of a bridge request: which web view may post, from which origin, with which
// method and body, and the headers of the answer. The label of the requesting web view comes
// from the web engine and is trusted; the Origin header and everything else come from the page
// and are only compared against what the label implies.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/app_slug.h"

namespace corvella::core {

enum class BridgeEnvelopeVerdict : std::uint8_t {
  kForbidden,         // 403 without CORS headers: not an app window, or a foreign origin
  kPreflight,         // 204 with CORS headers
  kMethodNotAllowed,  // 405 with CORS headers
  kBadBody,           // 400 with CORS headers: the body is not UTF-8
  kProceed,           // run the bridge checks
};

struct BridgeEnvelopeCheck {
  BridgeEnvelopeVerdict verdict = BridgeEnvelopeVerdict::kForbidden;
  std::optional<AppSlug> slug;  // the window's app, for every verdict but kForbidden

  // The HTTP status of the verdict; 0 for kProceed.
  int status() const;
  // Whether the response carries the CORS headers (every verdict but kForbidden).
  bool with_cors() const { return verdict != BridgeEnvelopeVerdict::kForbidden; }
};

// `label` is the requesting web view's label; `origin` the raw value of the Origin header (its
// name matched without regard to case), nothing when absent; `method` the HTTP method as sent.
// Order: label, Origin, OPTIONS, POST, body.
BridgeEnvelopeCheck check_bridge_envelope(std::string_view apps_domain, std::string_view label,
                                          std::optional<std::string_view> origin,
                                          std::string_view method, std::string_view body);

// "https://" + slug + "." + apps domain.
std::string bridge_expected_origin(std::string_view apps_domain, const AppSlug& slug);

struct BridgeHeader {
  std::string_view name;
  std::string value;

  bool operator==(const BridgeHeader&) const = default;
};

// The six CORS headers in their fixed order, for the (already checked) origin.
std::vector<BridgeHeader> bridge_cors_headers(std::string_view origin);

// The one header of a response without the CORS headers (403).
inline BridgeHeader bridge_no_store_header() { return {"Cache-Control", "no-store"}; }

// Content type of an answer, after the CORS headers.
inline constexpr std::string_view kBridgeAnswerContentType = "text/plain; charset=utf-8";

// The bridge clock from the time elapsed since the shell started on the monotonic clock: whole
// milliseconds, 0 for a negative span.
std::uint64_t bridge_clock_ms(std::chrono::nanoseconds elapsed_since_start);

}  // namespace corvella::core
