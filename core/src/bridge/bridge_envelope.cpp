/*
 * Judges the HTTP envelope of a bridge post from the web view's label, the Origin header, the
 * method and the body. It also supplies the response headers, the status and the bridge clock.
 * check_bridge_envelope yields a verdict whose status() gives the HTTP code; only kProceed goes on
 * to the bridge checks.
 */
#include "bridge/bridge_envelope.h"

#include <algorithm>

#include "base/text_rules.h"

namespace corvella::core {
namespace {

// Visible ASCII and tab: what a header value may hold before it is compared at all.
bool is_header_text(std::string_view value) {
  // The casts to unsigned char keep bytes above 0x7F out, so an Origin with control or non-ASCII
  // bytes is forbidden before any comparison.
  return std::all_of(value.begin(), value.end(), [](char c) {
    return c == '\t' ||
           (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E);
  });
}

}  // namespace

int BridgeEnvelopeCheck::status() const {
  switch (verdict) {
    case BridgeEnvelopeVerdict::kForbidden:
      return 403;
    case BridgeEnvelopeVerdict::kPreflight:
      return 204;
    case BridgeEnvelopeVerdict::kMethodNotAllowed:
      return 405;
    case BridgeEnvelopeVerdict::kBadBody:
      return 400;
    case BridgeEnvelopeVerdict::kProceed:
      return 0;
  }
  // This is reached only for a verdict value outside the enumeration, which is treated as
  // forbidden.
  return 403;
}

BridgeEnvelopeCheck check_bridge_envelope(std::string_view apps_domain, std::string_view label,
                                          std::optional<std::string_view> origin,
                                          std::string_view method, std::string_view body) {
  auto slug = parse_app_slug(label);
  // A default check is kForbidden with no slug, so a bad label or origin yields 403 without CORS
  // headers.
  if (!slug) return {};
  if (!origin || !is_header_text(*origin) ||
      *origin != bridge_expected_origin(apps_domain, *slug)) {
    return {};
  }
  BridgeEnvelopeCheck check{BridgeEnvelopeVerdict::kProceed, std::move(slug)};
  // The method is compared with case; e.g. "post" gets 405.
  if (method == "OPTIONS") {
    check.verdict = BridgeEnvelopeVerdict::kPreflight;
  } else if (method != "POST") {
    check.verdict = BridgeEnvelopeVerdict::kMethodNotAllowed;
  } else if (!is_valid_utf8(body)) {
    check.verdict = BridgeEnvelopeVerdict::kBadBody;
  }
  return check;
}

std::string bridge_expected_origin(std::string_view apps_domain, const AppSlug& slug) {
  std::string origin = "https://";
  origin.append(slug.view()).append(".").append(apps_domain);
  return origin;
}

std::vector<BridgeHeader> bridge_cors_headers(std::string_view origin) {
  return {
      {"Access-Control-Allow-Origin", std::string(origin)},
      {"Access-Control-Allow-Methods", "POST"},
      {"Access-Control-Allow-Headers", "content-type"},
      {"Vary", "Origin"},
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
  };
}

std::uint64_t bridge_clock_ms(std::chrono::nanoseconds elapsed_since_start) {
  // Casting a negative count to unsigned would wrap to a huge value, so it is clamped to 0 first.
  if (elapsed_since_start.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_since_start).count());
}

}  // namespace corvella::core
