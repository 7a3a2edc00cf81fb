#include "bridge/bridge_envelope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvella::core {
namespace {

constexpr std::string_view kAppsDomain = "apps.example.com";
constexpr std::string_view kOrigin = "https://lunch.apps.example.com";

TEST(BridgeEnvelopeTest, OnlyAnAppWindowOfItsOwnOriginGetsThrough) {
  struct Case {
    std::string label;
    std::optional<std::string> origin;
    std::string method;
    std::string body;
    int status;  // 0: on to the bridge checks
  };
  const Case cases[] = {
      {"lunch", std::string(kOrigin), "POST", "{}", 0},
      {"lunch", std::string(kOrigin), "OPTIONS", "\xFF", 204},
      {"lunch", std::string(kOrigin), "GET", "", 405},
      {"lunch", std::string(kOrigin), "post", "", 405},
      {"lunch", std::string(kOrigin), "POST", "\xC3(", 400},
      {"lunch", std::string(kOrigin), "POST", "", 0},
      {"_launcher", std::string(kOrigin), "POST", "{}", 403},
      {"_tool-lunch", std::string(kOrigin), "POST", "{}", 403},
      {"Lunch", std::string(kOrigin), "POST", "{}", 403},
      {"lunch", std::nullopt, "OPTIONS", "", 403},
      {"lunch", "https://dinner.apps.example.com", "POST", "{}", 403},
      {"lunch", "https://lunch.apps.example.com/", "POST", "{}", 403},
      {"lunch", "https://LUNCH.apps.example.com", "POST", "{}", 403},
      {"lunch", "https://lunch.apps.example.com:443", "POST", "{}", 403},
      {"lunch", "null", "POST", "{}", 403},
      {"lunch", "", "POST", "{}", 403},
      {"lunch", std::string(kOrigin) + "\x01", "POST", "{}", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " " + c.origin.value_or("(none)") + " " + c.method);
    const auto origin =
        c.origin ? std::optional<std::string_view>(*c.origin) : std::optional<std::string_view>();
    const auto check = check_bridge_envelope(kAppsDomain, c.label, origin, c.method, c.body);
    EXPECT_EQ(check.status(), c.status);
    EXPECT_EQ(check.with_cors(), c.status != 403);
    EXPECT_EQ(check.slug.has_value(), c.status != 403);
  }
}

TEST(BridgeEnvelopeTest, CorsHeadersComeInTheirFixedOrder) {
  const std::vector<BridgeHeader> expected = {
      {"Access-Control-Allow-Origin", std::string(kOrigin)},
      {"Access-Control-Allow-Methods", "POST"},
      {"Access-Control-Allow-Headers", "content-type"},
      {"Vary", "Origin"},
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
  };
  EXPECT_EQ(bridge_cors_headers(kOrigin), expected);
  EXPECT_EQ(bridge_expected_origin(kAppsDomain, *parse_app_slug("lunch")), kOrigin);
}

TEST(BridgeEnvelopeTest, TheBridgeClockCountsWholeMillisecondsFromStart) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(bridge_clock_ms(nanoseconds(-1)), 0u);
  EXPECT_EQ(bridge_clock_ms(nanoseconds(999'999)), 0u);
  EXPECT_EQ(bridge_clock_ms(nanoseconds(1'000'000)), 1u);
  EXPECT_EQ(bridge_clock_ms(nanoseconds(12'345'678'901)), 12345u);
}

}  // namespace
}  // namespace corvella::core
