#include "bridge/device_arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/notify_ask.h"

namespace corvella::core {
namespace {

using nlohmann::json;
using std::chrono::seconds;
using std::chrono::steady_clock;

TEST(DeviceArgumentsTest, ArgsAreAnObjectOrNothing) {
  EXPECT_EQ(device_args_object(std::nullopt).value(), json::object());
  EXPECT_EQ(device_args_object(json(nullptr)).value(), json::object());
  EXPECT_EQ(device_args_object(json{{"user", "u1"}}).value(), (json{{"user", "u1"}}));
  for (const json& bad : {json::array(), json("x"), json(1), json(false)}) {
    SCOPED_TRACE(bad.dump());
    const auto read = device_args_object(bad);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "arguments must be an object");
  }
}

TEST(DeviceArgumentsTest, OnlyAllowedNamesPass) {
  EXPECT_TRUE(check_device_arg_keys(json::object(), {}).ok());
  EXPECT_TRUE(check_device_arg_keys(json{{"user", 1}}, {"user", "other"}).ok());
  const auto unknown = check_device_arg_keys(json{{"user", 1}, {"User", 2}}, {"user"});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "unknown argument");
  EXPECT_FALSE(check_device_arg_keys(json{{"user", 1}}, {}).ok());
}

TEST(DeviceArgumentsTest, ConfirmationTextsPerCapability) {
  EXPECT_EQ(confirmation_text("Lunch Club", "print", std::nullopt),
            (ConfirmationText{"Print from Lunch Club",
                              "The system\u2019s print window opens next, where you choose a "
                              "printer or save a PDF.",
                              "Print\u2026", "Cancel"}));
  EXPECT_EQ(confirmation_text("lunch", "fullscreen", json{{"x", 1}}),
            (ConfirmationText{"Allow lunch to do this?", "", "Allow", "Cancel"}));
  EXPECT_EQ(confirmation_text("Lunch Club", "share", std::nullopt),
            (ConfirmationText{"Share from Lunch Club", "Pick where to send this next.",
                              "Share\u2026", "Cancel"}));
}

TEST(DeviceArgumentsTest, ShareLinesAreTrimmedUniqueAndCut) {
  const std::string long_text = std::string(299, 'a') + "\u00e9\u00e9" + std::string(99, 'b');
  const struct Case {
    std::optional<json> args;
    std::vector<std::string> lines;
  } cases[] = {
      {json{{"title", "  Lunch \u00a0"}, {"text", "Lunch"}, {"url", "/menu"}}, {"Lunch", "/menu"}},
      {json{{"url", "u"}, {"title", "t"}, {"text", "x"}}, {"t", "x", "u"}},
      {json{{"title", " \t\n"}, {"text", 5}, {"url", nullptr}, {"other", "o"}}, {}},
      {json{{"text", long_text}}, {std::string(299, 'a') + "\u00e9"}},
      {json::array({"title"}), {}},
      {json("text"), {}},
      {std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args ? c.args->dump() : "absent");
    EXPECT_EQ(share_lines(c.args), c.lines);
  }
  EXPECT_EQ(confirmation_text("Lunch Club", "share", cases[0].args).body,
            "Lunch\n/menu\n\nPick where to send this next.");
}

TEST(NotifyAskTest, ReadsTheCallOrSaysWhyNot) {
  struct Case {
    std::string method;
    std::optional<json> args;
    std::optional<NotifyAskCall> call;  // nothing: answered "unavailable"
  };
  const Case cases[] = {
      {"state", std::nullopt, NotifyAskCall{NotifyAskMethod::kState, std::nullopt}},
      {"state", json(nullptr), NotifyAskCall{NotifyAskMethod::kState, std::nullopt}},
      {"state", json{{"user", "acc-1_X"}}, NotifyAskCall{NotifyAskMethod::kState, "acc-1_X"}},
      {"ask", json{{"user", std::string(64, 'u')}},
       NotifyAskCall{NotifyAskMethod::kAsk, std::string(64, 'u')}},
      {"changed", json::object(), NotifyAskCall{NotifyAskMethod::kChanged, std::nullopt}},
      {"state", json{{"user", ""}}, std::nullopt},
      {"state", json{{"user", "a.b"}}, std::nullopt},
      {"state", json{{"user", 42}}, std::nullopt},
      {"state", json{{"user", nullptr}}, std::nullopt},
      {"ask", json{{"user", std::string(65, 'u')}}, std::nullopt},
      {"state", json{{"user", "u1"}, {"lang", "en"}}, std::nullopt},
      {"state", json::array({"u1"}), std::nullopt},
      {"changed", json{{"user", "u1"}}, std::nullopt},
      {"refresh", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + (c.args ? c.args->dump() : "absent"));
    const auto read = read_notify_ask_call(c.method, c.args);
    ASSERT_EQ(read.ok(), c.call.has_value());
    if (read.ok()) {
      EXPECT_EQ(*read, *c.call);
    }
  }
  EXPECT_EQ(read_notify_ask_call("state", json{{"user", 1}}).error(), "user must be an account id");
}

TEST(NotifyAskTest, StateWordsFollowTheLaunchersReport) {
  const LauncherReport wanted_default{"u1", true, true, NotificationPermission::kDefault};
  const LauncherReport wanted_granted{"u1", true, true, NotificationPermission::kGranted};
  const LauncherReport unwanted{"u1", true, false, NotificationPermission::kGranted};
  const LauncherReport denied{"u1", true, true, NotificationPermission::kDenied};
  const LauncherReport signed_out{std::nullopt, false, true, NotificationPermission::kGranted};
  const LauncherReport no_user{std::nullopt, true, true, NotificationPermission::kGranted};
  const struct Case {
    const LauncherReport* report;
    bool recent;
    std::optional<std::string_view> user;
    NotifyState state;
  } cases[] = {
      {nullptr, false, std::nullopt, NotifyState::kPending},
      {nullptr, true, "u1", NotifyState::kAsking},
      {&signed_out, true, "u1", NotifyState::kSignedOut},
      {&wanted_granted, true, "u2", NotifyState::kOtherAccount},
      {&wanted_granted, false, "u2", NotifyState::kOtherAccount},
      {&wanted_granted, true, "u1", NotifyState::kAsking},
      {&wanted_granted, false, "u1", NotifyState::kGranted},
      {&wanted_granted, false, std::nullopt, NotifyState::kGranted},
      {&no_user, true, "u9", NotifyState::kAsking},
      {&no_user, false, "u9", NotifyState::kGranted},
      {&denied, false, "u1", NotifyState::kDenied},
      {&wanted_default, false, "u1", NotifyState::kDefault},
      {&unwanted, false, "u1", NotifyState::kOff},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notify_state_word(notify_state_of(c.report, c.recent, c.user)),
              notify_state_word(c.state));
  }
}

TEST(NotifyAskTest, AnAskIsRecentForLessThan180WholeSeconds) {
  const steady_clock::time_point asked{seconds(1000)};
  EXPECT_FALSE(asked_recently(std::nullopt, asked));
  EXPECT_TRUE(asked_recently(asked, asked));
  EXPECT_TRUE(asked_recently(asked, asked - seconds(5)));
  EXPECT_TRUE(asked_recently(asked, asked + seconds(180) - std::chrono::nanoseconds(1)));
  EXPECT_FALSE(asked_recently(asked, asked + seconds(180)));
}

TEST(NotifyAskTest, AnAskReachesTheLauncherOnceThenAnswersAskingForTheQuietTime) {
  LauncherReport off;
  off.user = "u1";
  off.signed_in = true;
  const steady_clock::time_point t0{seconds(5000)};

  const NotifyAskStep first = notify_ask_step(&off, std::nullopt, t0, "u1");
  EXPECT_EQ(first, (NotifyAskStep{true, NotifyState::kAsking}));

  // The caller recorded t0 as the ask; the launcher is not asked again for 180 seconds.
  for (const auto later : {seconds(0), seconds(1), seconds(90), seconds(179)}) {
    EXPECT_EQ(notify_ask_step(&off, t0, t0 + later, "u1"),
              (NotifyAskStep{false, NotifyState::kAsking}))
        << later.count();
    EXPECT_EQ(notify_state_of(&off, asked_recently(t0, t0 + later), "u1"), NotifyState::kAsking);
  }
  EXPECT_EQ(notify_ask_step(&off, t0, t0 + seconds(180), "u1"),
            (NotifyAskStep{true, NotifyState::kAsking}));

  // Nothing to ask for: no event, the plain state.
  LauncherReport granted = off;
  granted.wanted = true;
  granted.permission = NotificationPermission::kGranted;
  EXPECT_EQ(notify_ask_step(&granted, std::nullopt, t0, "u1"),
            (NotifyAskStep{false, NotifyState::kGranted}));
  EXPECT_EQ(notify_ask_step(nullptr, std::nullopt, t0, "u1"),
            (NotifyAskStep{false, NotifyState::kPending}));
  EXPECT_EQ(notify_ask_step(&off, std::nullopt, t0, "u2"),
            (NotifyAskStep{false, NotifyState::kOtherAccount}));
}

TEST(NotifyAskTest, OnlyOffDeniedAndDefaultPromptTheLauncher) {
  for (int i = 0; i <= static_cast<int>(NotifyState::kOff); ++i) {
    const auto state = static_cast<NotifyState>(i);
    const std::string_view word = notify_state_word(state);
    EXPECT_EQ(notify_ask_prompts_launcher(state),
              word == "off" || word == "denied" || word == "default")
        << word;
  }
  EXPECT_EQ(notify_ask_answer(1, "r1", NotifyState::kDefault),
            R"({"id":"r1","ok":true,"result":{"state":"default"},"v":1})");
  EXPECT_EQ(notify_ask_answer(1, "r1", NotifyState::kOtherAccount),
            R"({"id":"r1","ok":true,"result":{"state":"other_account"},"v":1})");
}

}  // namespace
}  // namespace corvella::core
