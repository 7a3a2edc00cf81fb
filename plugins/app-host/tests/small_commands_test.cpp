/*
 * Checks the small host commands through TestApp::call, matching each answer by its ok flag and
 * exact text. It covers the fixed answers, the argument checks with their refusal text, and the
 * rule that only the caller "_launcher" is answered. The start-at-login test relies on its cases
 * running in order against one app, so each call sees the state the previous one left.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "test_app.h"

namespace corvella::apphost {
namespace {

// One expected answer: ok is the success flag and text is the exact JSON or error text.
struct Case {
  const char* command;
  nlohmann::json args;
  bool ok;
  std::string text;
};

// Cases run in order on the same TestApp, so state set by one case is seen by the next; each
// failure names the command and its args.
void expect_answers(testing::TestApp& test, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    auto result = test.call(c.command, c.args);
    EXPECT_EQ(result.ok, c.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(result.text, c.text) << c.command << " " << c.args.dump();
  }
}

// The text every refused value in these cases gets back.
const std::string kRefused = "not a page the launcher opens outside itself";

TEST(FixedAnswers, AdsPushAndSystemAccount) {
  testing::TestApp test;
  // A userId of 36 characters is taken in either letter case, and even as all hyphens. A userId of
  // 32 characters, or one with a g in it, is refused. A system account name of 254 characters, or
  // null, passes. A name of 255 characters, an empty name or one with a newline is refused.
  expect_answers(
      test,
      {
          {"set_ads", {{"show", true}}, true, R"({"bannerHeight":0,"privacyOptions":false})"},
          {"set_ads",
           {{"show", false}, {"userId", "123E4567-e89b-12d3-a456-426614174000"}},
           true,
           R"({"bannerHeight":0,"privacyOptions":false})"},
          {"set_ads",
           {{"show", true}, {"userId", std::string(36, '-')}},
           true,
           R"({"bannerHeight":0,"privacyOptions":false})"},
          {"set_ads", {{"show", true}, {"userId", std::string(32, 'a')}}, false, kRefused},
          {"set_ads", {{"show", true}, {"userId", std::string(35, 'a') + "g"}}, false, kRefused},
          {"show_rewarded_ad", {}, true, R"({"earned":false,"reason":"unavailable"})"},
          {"ad_privacy", {}, true, "null"},
          {"push_registered", {{"registered", true}, {"wanted", false}}, true, "null"},
          {"push_registered",
           {{"registered", true}, {"wanted", false}, {"refused", nullptr}},
           true,
           "null"},
          {"push_signed_in", {{"signedIn", true}}, true, "null"},
          {"push_token", {}, true, "null"},
          {"notify_permission", {{"request", true}}, true, R"("granted")"},
          {"system_account", {{"name", std::string(254, 'n')}}, true, "null"},
          {"system_account", {{"name", nullptr}}, true, "null"},
          {"system_account", {{"name", std::string(255, 'n')}}, false, kRefused},
          {"system_account", {{"name", ""}}, false, kRefused},
          {"system_account", {{"name", "Ada\nLovelace"}}, false, kRefused},
      });
  // A missing required key gets the parser's message, which names the key and the command.
  auto missing = test.call("push_signed_in", {{"user", "a"}});
  EXPECT_EQ(missing.text,
            "invalid args `signedIn` for command `push_signed_in`: missing required key signedIn");
  // Each of them answers only the launcher, whatever window asks, once its arguments are read.
  const std::pair<const char*, nlohmann::json> valid_calls[] = {
      {"set_ads", {{"show", true}}},
      {"ad_privacy", nlohmann::json::object()},
      {"show_rewarded_ad", nlohmann::json::object()},
      {"push_registered", {{"registered", false}, {"wanted", true}}},
      {"push_signed_in", {{"signedIn", false}}},
      {"push_token", nlohmann::json::object()},
      {"notify_permission", {{"request", false}}},
      {"system_account", {{"name", "Ada"}}},
  };
  for (const auto& [command, args] : valid_calls) {
    // Caller names must match exactly: an app, a tool, an empty name and "_launcher" with a
    // trailing space are all refused.
    for (const char* caller : {"notes", "_tool-converter", "", "_launcher "}) {
      auto answer = test.call(command, args, caller);
      EXPECT_FALSE(answer.ok) << command << " from " << caller;
      EXPECT_EQ(answer.text, "only the launcher may do this") << command << " from " << caller;
    }
  }
}

TEST(StartAtLogin, SwitchesTheEntryAndReadsItBack) {
  testing::TestApp test;
  // A fresh data home starts with the entry off. Each set answers with the state read back, and
  // the autostart_state that follows sees it.
  expect_answers(
      test,
      {
          {"autostart_state", {}, true, R"({"supported":true,"enabled":false})"},
          {"set_autostart", {{"enabled", true}}, true, R"({"supported":true,"enabled":true})"},
          {"autostart_state", {}, true, R"({"supported":true,"enabled":true})"},
          {"set_autostart", {{"enabled", false}}, true, R"({"supported":true,"enabled":false})"},
      });
  auto bad = test.call("set_autostart", {{"enabled", "true"}});
  EXPECT_FALSE(bad.ok);
  // The string "true" is not taken as a boolean; only the start of the message is checked.
  EXPECT_EQ(bad.text.rfind("invalid args `enabled` for command `set_autostart`", 0), 0u);
}

}  // namespace
}  // namespace corvella::apphost
