/*
 * Tests how new_bridge_session builds an app window's declared set from its device entries, and
 * how the session is read back. A name is kept only from an entry with the exact lower-case
 * "device:" prefix, a non-empty name and a declarable capability, and a repeated entry yields one
 * name. bridge_session_facts then shares the session's domain, declarations and page memo.
 */
#include "bridge/app_window_session.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

TEST(AppWindowSessionTest, DeclaredSetTakesOnlyDeclarableDeviceEntries) {
  const AppSlug slug = *parse_app_slug("notes");
  const std::vector<std::string> device = {"device:camera",    "device:camera", "device:appWindow",
                                           "Device:location",  "device:",       "notify.ask",
                                           "device:notify.ask"};
  BridgeSession session = new_bridge_session("corvella.page", "corvella.app", slug,
                                             ShellPlatform::kLinux, {0, 3, 4}, device);
  EXPECT_EQ(declared_capability_names(session), (std::vector<std::string>{"camera", "notify.ask"}));
  EXPECT_TRUE(session.declares("camera"));
  EXPECT_FALSE(session.declares("appWindow"));
  EXPECT_EQ(session.rate, BridgeRateWindow{});
  EXPECT_EQ(session.rate.length_ms, 10000u);
  EXPECT_EQ(session.rate.limit, 300u);
  EXPECT_EQ(session.slug, slug);

  const BridgeSession empty = new_bridge_session("corvella.page", "corvella.app", slug,
                                                 ShellPlatform::kLinux, {0, 3, 4}, {});
  EXPECT_TRUE(empty.declared.empty());

  const BridgeSessionFacts facts = bridge_session_facts(session);
  EXPECT_EQ(facts.apps_domain, "corvella.page");
  EXPECT_TRUE(facts.declares("notify.ask"));
  EXPECT_FALSE(facts.declares("location"));
  // The facts point at the session's own memo rather than a copy, so they stay valid only while
  // the session lives.
  EXPECT_EQ(facts.page_memo, &session.page);
}

TEST(AppWindowSessionTest, DeviceEntryNames) {
  const std::vector<std::string> ids = {"notify.ask", "camera"};
  const std::vector<std::string> entries = device_entry_names(ids);
  EXPECT_EQ(entries, (std::vector<std::string>{"device:notify.ask", "device:camera"}));
  EXPECT_TRUE(has_device_entry(entries, "camera"));
  // Matching is case-sensitive and needs the prefix, so bare ids never match.
  EXPECT_FALSE(has_device_entry(entries, "Camera"));
  EXPECT_FALSE(has_device_entry(ids, "camera"));
}

}  // namespace
}  // namespace corvella::core
