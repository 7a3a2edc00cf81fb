/*
 * Tests handle_bridge_message, which turns one message from an app page into a BridgeDrop, a
 * finished error answer or a PendingRequest for a handler. The Window helper keeps what one
 * window's bridge reads and writes across calls: session facts rebuilt on each send, availability,
 * stored grants, a log of grant questions, and the rate window that the checks update in place.
 * Drops happen for a wrong page, an oversized body, or an unreadable message or id, and are never
 * counted; readable requests are then refused with a specific code or passed on. Running the two
 * stages separately must give the same result and rate state as the whole call.
 */
#include "bridge/bridge_checks.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace corvella::core {
namespace {

using nlohmann::json;

constexpr std::string_view kAppsDomain = "apps.example.com";
// The host is the lunch slug under kAppsDomain, so this page matches the default Window; the path
// and query play no part.
constexpr std::string_view kPage = "https://lunch.apps.example.com/menu?day=1";

// Dereferences the parse result unchecked, so callers pass only valid slugs.
AppSlug slug_of(std::string_view text) { return *parse_app_slug(text); }

// Writes a well-formed object request; the activation member is added only when true, so by
// default none is sent.
std::string request_text(std::string_view cap, std::string_view method, bool activation = false,
                         std::uint32_t v = 1, std::string_view id = "a1") {
  json body = {{"v", v}, {"id", id}, {"cap", cap}, {"method", method}};
  if (activation) body["activation"] = true;
  return body.dump();
}

// Builds the exact expected error text: nlohmann::json keeps object keys sorted and dump() is
// compact, which matches the bridge's byte-ordered answers.
std::string error_text(std::string_view code, std::string_view message, std::string_view id = "a1",
                       std::uint32_t v = 1) {
  return json{
      {"error", {{"code", code}, {"message", message}}}, {"id", id}, {"ok", false}, {"v", v}}
      .dump();
}

// One app window's bridge: the facts of its session plus the state the checks read.
struct Window {
  AppSlug slug = slug_of("lunch");
  ShellVersion version{0, 3, 4};
  ShellPlatform platform = ShellPlatform::kLinux;
  // std::less<> lets contains() take the string_view passed to declares without building a string.
  std::set<std::string, std::less<>> declared = {"notify.ask"};
  // When true, every capability counts as declared, whatever declared holds.
  bool declares_everything = false;
  AvailabilityMap availability = {{"notify.ask", CapabilityState::kReady}};
  // Keyed by (slug, capability); a missing pair answers GrantLookup::kNone.
  std::map<std::pair<std::string, std::string>, GrantLookup> grants;
  // Kept across sends, so one Window counts requests the way one session does.
  BridgeRateWindow rate;
  // Null unless a test sets it, so by default each page is judged without a memo.
  BridgePageMemo* page_memo = nullptr;
  // Each grant question asked, as "slug/capability", so tests can see whether and how often grants
  // were consulted.
  std::vector<std::string> grant_questions;

  BridgeOutcome send(std::string_view body, std::uint64_t now_ms = 0,
                     std::string_view page = kPage) {
    // The facts are rebuilt from the fields on every send, so a test may change the version,
    // platform or declarations between sends.
    const BridgeSessionFacts facts{
        .apps_domain = kAppsDomain,
        .slug = slug,
        .shell_version = version,
        .platform = platform,
        .declares =
            [this](std::string_view id) { return declares_everything || declared.contains(id); },
        .page_memo = page_memo,
    };
    const GrantLookupFn lookup = [this](std::string_view app, std::string_view capability) {
      grant_questions.push_back(std::string(app) + "/" + std::string(capability));
      const auto found = grants.find({std::string(app), std::string(capability)});
      return found == grants.end() ? GrantLookup::kNone : found->second;
    };
    return handle_bridge_message(facts, rate, body, page, now_ms, availability, lookup);
  }
};

// "drop", the answer text, or "pending".
std::string shown(const BridgeOutcome& outcome) {
  if (std::holds_alternative<BridgeDrop>(outcome)) return "drop";
  if (const auto* answer = std::get_if<BridgeAnswer>(&outcome)) return answer->text;
  return "pending";
}

TEST(BridgeChecksTest, LinuxAtTheBuiltInVersionAnswersEachCheckInTurn) {
  struct Case {
    std::string body;
    std::string expected;
  };
  // Each row runs on a fresh Window that declares everything, on Linux at 0.3.4, where only
  // notify.ask is available. share, nfc, print and fullscreen have no availability entry, yet they
  // are refused for platform or version rather than as disabled, which shows those checks come
  // before availability.
  const Case cases[] = {
      // An extra member is a malformed request, answered to the id it carries.
      {R"({"v":1,"id":"a1","cap":"notify.ask","method":"state","extra":true})",
       error_text("invalid_argument", "malformed request")},
      // The answer carries whatever version the page sent, supported or not.
      {R"({"v":7,"id":"b_2","cap":"notify.ask","extra":1})",
       error_text("invalid_argument", "malformed request", "b_2", 7)},
      // The version is checked before the capability.
      {request_text("noSuchThing", "x", false, 2),
       error_text("unsupported", "unsupported bridge protocol", "a1", 2)},
      {request_text("notify.ask", "state", false, 0),
       error_text("unsupported", "unsupported bridge protocol", "a1", 0)},
      {request_text("noSuchThing", "x"), error_text("unsupported", "unknown capability")},
      {request_text("Notify.ask", "state"), error_text("unsupported", "unknown capability")},
      // Tier C records cannot be asked for, even though every platform has them.
      {request_text("appWindow", "open"), error_text("unsupported", "unknown capability")},
      // camera lists no methods at all: the web view itself provides it.
      {request_text("camera", "start"), error_text("invalid_argument", "unknown method")},
      {request_text("camera", ""), error_text("invalid_argument", "unknown method")},
      {request_text("notify.ask", "State"), error_text("invalid_argument", "unknown method")},
      {request_text("share", "share", true),
       error_text("unsupported_platform", "not on this system")},
      {request_text("nfc", "read", true), error_text("unsupported_platform", "not on this system")},
      {request_text("print", "print", true), error_text("needs_update", "update Corvella")},
      {request_text("fullscreen", "enter", true), error_text("needs_update", "update Corvella")},
      {request_text("notify.ask", "ask"), "pending"},
      {request_text("notify.ask", "changed", true), "pending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Window window;
    window.declares_everything = true;
    EXPECT_EQ(shown(window.send(c.body)), c.expected);
  }
}

TEST(BridgeChecksTest, NotifyAskIsPendingWithWhatTheHandlerNeeds) {
  Window window;
  // The args object is handed on as the page sent it.
  const auto outcome = window.send(
      R"({"v":1,"id":"r-9","cap":"notify.ask","method":"ask","args":{"user":"u1"},"activation":true})");
  const auto* pending = std::get_if<PendingRequest>(&outcome);
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->id, "r-9");
  EXPECT_EQ(pending->slug, window.slug);
  EXPECT_EQ(pending->method, "ask");
  EXPECT_EQ(pending->args, (json{{"user", "u1"}}));
  EXPECT_EQ(pending->capability, find_capability("notify.ask"));
  EXPECT_EQ(pending->v, 1u);
  EXPECT_FALSE(pending->needs_activation);  // whatever the page claimed
  EXPECT_EQ(pending_route(*pending), PendingRoute::kNotifyAsk);
  EXPECT_FALSE(needs_confirmation(*pending));
}

TEST(BridgeChecksTest, AnUndeclaredCapabilityIsRefusedBeforeThePlatformIsConsulted) {
  Window window;
  // With declares_everything false, an empty set leaves every capability undeclared.
  window.declared = {};
  EXPECT_EQ(shown(window.send(request_text("notify.ask", "ask"))),
            error_text("not_declared", "the app did not declare this capability"));
  // share is not on this system either, but the declaration is checked first.
  EXPECT_EQ(shown(window.send(request_text("share", "share", true))),
            error_text("not_declared", "the app did not declare this capability"));
}

TEST(BridgeChecksTest, AvailabilityDecidesByTheCapabilityState) {
  const std::pair<std::optional<CapabilityState>, std::string> cases[] = {
      {CapabilityState::kReady, "pending"},
      {CapabilityState::kNeedsPermission, "pending"},
      {CapabilityState::kDownload, "pending"},
      {CapabilityState::kDenied, error_text("denied", "not available")},
      {CapabilityState::kUnsupportedDevice, error_text("unsupported_device", "not available")},
      {CapabilityState::kUnsupportedPlatform, error_text("unsupported_platform", "not available")},
      {CapabilityState::kRefusedByStore, error_text("refused_by_store", "not available")},
      {CapabilityState::kDisabled, error_text("disabled", "not available")},
      {std::nullopt, error_text("disabled", "not available")},
  };
  for (const auto& [state, expected] : cases) {
    SCOPED_TRACE(state ? std::string(capability_state_word(*state)) : "no entry");
    Window window;
    window.availability.clear();
    // Leaving notify.ask out of the cleared map gives the no-entry row, which is answered as
    // disabled.
    if (state) window.availability["notify.ask"] = *state;
    EXPECT_EQ(shown(window.send(request_text("notify.ask", "state"))), expected);
  }
}

// A platform and version on which gesture-only and permission-guarded capabilities get through.
Window android_window() {
  Window window;
  window.platform = ShellPlatform::kAndroid;
  window.version = {1, 0, 0};
  window.declares_everything = true;
  for (const char* id : {"print", "share", "fullscreen", "nfc", "speechRecognition", "badge"}) {
    window.availability[id] = CapabilityState::kReady;
  }
  return window;
}

TEST(BridgeChecksTest, AGestureOnlyMethodNeedsTheActivationClaim) {
  Window window = android_window();
  // print's print method is gesture-only, so a request without the activation claim is refused.
  EXPECT_EQ(shown(window.send(request_text("print", "print"))),
            error_text("needs_user_activation", "needs a tap"));
  // Other methods of the same capability do not.
  EXPECT_EQ(shown(window.send(request_text("fullscreen", "exit"))), "pending");

  // With the claim the request passes, flagged to need activation and a confirmation; refusing
  // that confirmation is answered as cancelled.
  const auto outcome = window.send(request_text("print", "print", true));
  const auto* pending = std::get_if<PendingRequest>(&outcome);
  ASSERT_NE(pending, nullptr);
  EXPECT_TRUE(pending->needs_activation);
  EXPECT_TRUE(needs_confirmation(*pending));
  EXPECT_EQ(pending_route(*pending), PendingRoute::kNfc);
  EXPECT_EQ(confirmation_refused_answer(*pending), error_text("cancelled", "the person said no"));
}

TEST(BridgeChecksTest, NfcNeedsTheGestureButNoConfirmation) {
  Window window = android_window();
  window.grants[{"lunch", "nfc"}] = GrantLookup::kGranted;
  const auto outcome = window.send(request_text("nfc", "write", true));
  const auto* pending = std::get_if<PendingRequest>(&outcome);
  ASSERT_NE(pending, nullptr);
  EXPECT_TRUE(pending->needs_activation);
  EXPECT_FALSE(needs_confirmation(*pending));
}

TEST(BridgeChecksTest, GrantsAreAskedOnlyForCapabilitiesWithPermissions) {
  const std::pair<std::optional<GrantLookup>, std::string> cases[] = {
      {std::nullopt, error_text("needs_permission", "needs the person's permission")},
      {GrantLookup::kDenied, error_text("denied", "the person said no")},
      {GrantLookup::kGranted, "pending"},
  };
  // Each row uses a fresh window, so grant_questions holds only this send's question.
  for (const auto& [grant, expected] : cases) {
    Window window = android_window();
    if (grant) window.grants[{"lunch", "speechRecognition"}] = *grant;
    EXPECT_EQ(shown(window.send(request_text("speechRecognition", "start"))), expected);
    // One question per send, asked with the window's slug, whatever the stored answer.
    EXPECT_EQ(window.grant_questions, std::vector<std::string>{"lunch/speechRecognition"});
  }
  Window window = android_window();
  // badge has no permissions, so no grant is looked up and the request goes through.
  EXPECT_EQ(shown(window.send(request_text("badge", "set"))), "pending");
  EXPECT_TRUE(window.grant_questions.empty());
}

TEST(BridgeChecksTest, WithoutAGrantLookupNothingIsGranted) {
  Window window = android_window();
  // Positional initialisation leaves page_memo null, and the empty GrantLookupFn is read as no
  // grant at all.
  const BridgeSessionFacts facts{kAppsDomain, window.slug, window.version, window.platform,
                                 [](std::string_view) { return true; }};
  const auto outcome =
      handle_bridge_message(facts, window.rate, request_text("speechRecognition", "start"), kPage,
                            0, window.availability, GrantLookupFn{});
  EXPECT_EQ(shown(outcome), error_text("needs_permission", "needs the person's permission"));
}

TEST(BridgeChecksTest, MessagesThatCannotBeTiedToTheirAppAreDropped) {
  // Unreadable covers bad JSON, a v outside uint32 or written as 1.0, an array of three or seven
  // elements, and a JSON string. It also covers a malformed body whose id is not a usable string,
  // which leaves nothing to answer to. kBadId covers an empty id, one with a dot, and one of 65
  // characters.
  const std::pair<std::string, BridgeDropReason> cases[] = {
      {"", BridgeDropReason::kUnreadable},
      {"not json", BridgeDropReason::kUnreadable},
      {R"({"v":-1,"id":"a1"})", BridgeDropReason::kUnreadable},
      {R"({"v":4294967296,"id":"a1"})", BridgeDropReason::kUnreadable},
      {R"({"v":1.0,"id":"a1","cap":"notify.ask","method":"state"})", BridgeDropReason::kUnreadable},
      {R"({"v":1,"id":"a.1","extra":true})", BridgeDropReason::kUnreadable},
      {R"({"v":1,"id":7,"extra":true})", BridgeDropReason::kUnreadable},
      {R"([1,"a1","notify.ask","state",null,false,"seventh"])", BridgeDropReason::kUnreadable},
      {R"([1,"a1","notify.ask"])", BridgeDropReason::kUnreadable},
      {R"("{\"v\":1,\"id\":\"a1\"}")", BridgeDropReason::kUnreadable},
      {request_text("notify.ask", "state", false, 1, ""), BridgeDropReason::kBadId},
      {request_text("notify.ask", "state", false, 1, "a.1"), BridgeDropReason::kBadId},
      {request_text("notify.ask", "state", false, 1, std::string(65, 'a')),
       BridgeDropReason::kBadId},
  };
  for (const auto& [body, reason] : cases) {
    SCOPED_TRACE(body);
    Window window;
    const auto outcome = window.send(body);
    ASSERT_TRUE(std::holds_alternative<BridgeDrop>(outcome));
    EXPECT_EQ(std::get<BridgeDrop>(outcome).reason, reason);
    // No dropped message touches the rate count.
    EXPECT_EQ(window.rate.count, 0u);
  }
  Window window;
  // 64 characters is the longest id that passes.
  EXPECT_EQ(shown(window.send(request_text("notify.ask", "state", false, 1, std::string(64, 'Z')))),
            "pending");
}

TEST(BridgeChecksTest, ARepeatedMemberIsAnsweredWithItsLastValue) {
  Window window;
  // The repeated member makes the request malformed, and the answer echoes v as 3, the last value
  // read.
  EXPECT_EQ(shown(window.send(R"({"v":1,"id":"a1","cap":"notify.ask","method":"state","v":3})")),
            error_text("invalid_argument", "malformed request", "a1", 3));
}

TEST(BridgeChecksTest, TheArrayFormReadsLikeTheObject) {
  Window window;
  // The array gives v, id, cap and method in that order.
  const auto from_array = window.send(R"([1,"a1","notify.ask","state"])");
  const auto from_object = window.send(request_text("notify.ask", "state"));
  ASSERT_TRUE(std::holds_alternative<PendingRequest>(from_array));
  ASSERT_TRUE(std::holds_alternative<PendingRequest>(from_object));
  const auto& a = std::get<PendingRequest>(from_array);
  const auto& b = std::get<PendingRequest>(from_object);
  EXPECT_EQ(std::tie(a.id, a.method, a.args, a.capability, a.v),
            std::tie(b.id, b.method, b.args, b.capability, b.v));
}

TEST(BridgeChecksTest, OnlyPagesOfTheSessionsOwnOriginArePassed) {
  const std::pair<std::string, bool> cases[] = {
      {"https://lunch.apps.example.com/", true},
      {"https://lunch.apps.example.com", true},
      {"https://lunch.apps.example.com:443/", false},
      {"https://lunch.apps.example.com:8443/", false},
      {"https://me@lunch.apps.example.com/", false},
      {"https://me:pw@lunch.apps.example.com/", false},
      {"https://LUNCH.apps.example.com/", false},
      {"HTTPS://lunch.apps.example.com/", true},  // the scheme is read without regard to case
      {"http://lunch.apps.example.com/", false},
      {"https://dinner.apps.example.com/", false},
      {"https://lunch.apps.example.com.evil.test/", false},
      {"https://example.com/lunch", false},
      {"", false},
  };
  for (const auto& [page, passes] : cases) {
    SCOPED_TRACE(page);
    Window window;
    const auto outcome = window.send(request_text("notify.ask", "state"), 0, page);
    EXPECT_EQ(shown(outcome), passes ? "pending" : "drop");
    if (!passes) {
      EXPECT_EQ(std::get<BridgeDrop>(outcome).reason, BridgeDropReason::kWrongPage);
    }
  }
}

TEST(BridgeChecksTest, AWindowsPageMemoJudgesEveryNewPageAfresh) {
  // One window that navigates back and forth; each message is judged by the page it came from.
  const std::pair<std::string, bool> visits[] = {
      {"https://lunch.apps.example.com/", true},
      {"https://lunch.apps.example.com/", true},
      {"https://dinner.apps.example.com/", false},
      {"https://dinner.apps.example.com/", false},
      {"https://lunch.apps.example.com/menu", true},
      {"https://lunch.apps.example.com:8443/menu", false},
      {"", false},
      {"HTTPS://lunch.apps.example.com/", true},
      {"https://lunch.apps.example.com.evil.test/", false},
      {"https://lunch.apps.example.com/", true},
  };
  // One memo is shared by every send, so what it remembers from one page must not decide a later
  // page.
  BridgePageMemo memo;
  Window window;
  window.page_memo = &memo;
  for (const auto& [page, passes] : visits) {
    SCOPED_TRACE(page);
    EXPECT_EQ(shown(window.send(request_text("notify.ask", "state"), 0, page)),
              passes ? "pending" : "drop");
  }
}

TEST(BridgeChecksTest, TheTwoStagesTogetherAreTheWholeCheck) {
  const std::pair<std::string, std::string> cases[] = {
      {request_text("notify.ask", "state"), std::string(kPage)},
      {request_text("notify.ask", "state"), "https://dinner.apps.example.com/"},
      {request_text("speechRecognition", "start", true), std::string(kPage)},
      {request_text("speechRecognition", "start"), std::string(kPage)},
      {request_text("camera", "open"), std::string(kPage)},
      {R"({"v":1,"id":"a1","id":"a2"})", std::string(kPage)},
      {R"({"v":1,"id":"a1"})", std::string(kPage)},
      {"not json", std::string(kPage)},
      {std::string(kMaxBridgeBodyBytes + 1, ' '), std::string(kPage)},
  };
  for (const auto& [body, page] : cases) {
    SCOPED_TRACE(body.substr(0, 60) + " from " + page);
    // Two identical windows: one takes the whole call and the other the two stages, so their
    // outcomes and rate windows can be compared.
    Window whole = android_window();
    Window staged = android_window();
    const BridgeOutcome expected = whole.send(body, 0, page);
    const BridgeSessionFacts facts{kAppsDomain, staged.slug, staged.version, staged.platform,
                                   [](std::string_view) { return true; }};
    // Stage one checks only the page and the size; a drop ends the message there, otherwise stage
    // two reads the body and runs the remaining checks.
    const auto drop = check_bridge_page_and_size(facts, body, page);
    const BridgeOutcome outcome =
        drop ? BridgeOutcome(*drop)
             : handle_bridge_reading(facts, staged.rate, read_bridge_message(body), 0,
                                     staged.availability, GrantLookupFn{});
    EXPECT_EQ(shown(outcome), shown(expected));
    // Splitting must not change how many requests are counted.
    EXPECT_EQ(staged.rate, whole.rate);
    if (drop) {
      EXPECT_EQ(drop->reason, std::get<BridgeDrop>(expected).reason);
    }
  }
}

TEST(BridgeChecksTest, APageMemoIsAskedAgainForAnotherAppsDomain) {
  BridgePageMemo memo;
  // After a nullopt for another apps domain, asking with kAppsDomain again still gives lunch, so a
  // remembered answer is tied to the domain it was asked for.
  EXPECT_EQ(memo.app_of(kAppsDomain, kPage), slug_of("lunch"));
  EXPECT_EQ(memo.app_of("example.com", kPage), std::nullopt);
  EXPECT_EQ(memo.app_of(kAppsDomain, kPage), slug_of("lunch"));
}

TEST(BridgeChecksTest, TheSizeLimitIsExactlySevenHundredSixtyEightKibibytes) {
  const std::string request = request_text("notify.ask", "state");
  // Trailing spaces keep the JSON readable while padding the body to exactly kMaxBridgeBodyBytes.
  std::string body = request + std::string(kMaxBridgeBodyBytes - request.size(), ' ');
  // 786432 is 768 × 1024.
  ASSERT_EQ(body.size(), 786432u);
  Window window;
  EXPECT_EQ(shown(window.send(body)), "pending");
  // One byte over the limit is dropped as too large.
  body.push_back(' ');
  const auto outcome = window.send(body);
  ASSERT_TRUE(std::holds_alternative<BridgeDrop>(outcome));
  EXPECT_EQ(std::get<BridgeDrop>(outcome).reason, BridgeDropReason::kTooLarge);
}

TEST(BridgeChecksTest, The301stCountedRequestOfAWindowIsBusy) {
  Window window;
  // Sends at clock times 100 to 399, all inside the window that starts at 0.
  for (int i = 0; i < 300; ++i) {
    // Refusals after the rate check count too.
    const auto body = i % 2 == 0 ? request_text("notify.ask", "state") : request_text("nope", "x");
    ASSERT_NE(shown(window.send(body, 100 + i)), error_text("busy", "too many requests"));
  }
  // Dropped messages are not counted, and malformed ones are answered without being counted.
  EXPECT_EQ(shown(window.send(request_text("notify.ask", "state", false, 1, "bad.id"), 500)),
            "drop");
  EXPECT_EQ(shown(window.send(R"({"v":1,"id":"a1"})", 500)),
            error_text("invalid_argument", "malformed request"));
  // Only the 300 sends in the loop were counted.
  EXPECT_EQ(window.rate.count, 300u);

  EXPECT_EQ(shown(window.send(request_text("notify.ask", "state"), 9999)),
            error_text("busy", "too many requests"));
  // The busy refusal is not counted either.
  EXPECT_EQ(window.rate.count, 300u);
  // The session's first window started at clock time 0, so it ends at 10000.
  EXPECT_EQ(shown(window.send(request_text("notify.ask", "state"), 10000)), "pending");
  // At 10000 a new window opens at that time, with this request as its first.
  EXPECT_EQ(window.rate, (BridgeRateWindow{.start_ms = 10000, .count = 1}));
}

TEST(BridgeChecksTest, TheRateWindowIsFixedFromItsFirstRequestAndSurvivesAClockReset) {
  const struct Step {
    std::uint64_t now;
    bool admitted;
    std::uint64_t start_after;
  } steps[] = {
      {0, true, 0},         {5000, true, 0},       // limit 2 in this test
      {9999, false, 0},                            //
      {25000, true, 25000},                        // a quiet stretch: the new window starts here
      {34999, true, 25000}, {35000, true, 35000},  //
      {1000, true, 1000},  // a clock behind the window start opens a new one
      {1001, true, 1000},   {1002, false, 1000},
  };
  // Only the limit is set, so length_ms keeps its default 10000. Traced: 0 and 5000 fill the
  // window started at 0, and 9999 is refused; 25000 opens a new window; 35000 is 25000 + 10000,
  // the first time outside it; 1000 is behind 35000, so a window opens there and the third
  // request, at 1002, is refused.
  BridgeRateWindow window{.limit = 2};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.now);
    EXPECT_EQ(admit_bridge_request(window, step.now), step.admitted);
    EXPECT_EQ(window.start_ms, step.start_after);
  }
}

TEST(BridgeChecksTest, ProtocolVersionsListTheRangeAscending) {
  // The range is inclusive, a reversed range is empty, and the top two uint32 values are listed
  // without wrapping.
  EXPECT_EQ(protocol_versions(1, 1), std::vector<std::uint32_t>{1});
  EXPECT_EQ(protocol_versions(2, 4), (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_TRUE(protocol_versions(2, 1).empty());
  EXPECT_EQ(protocol_versions(4294967294u, 4294967295u),
            (std::vector<std::uint32_t>{4294967294u, 4294967295u}));
}

// A stored value type with a third member, to show how find_grant reads anything other than
// granted or denied.
enum class StoredGrant { kGranted, kDenied, kSomethingElse };

TEST(BridgeChecksTest, FindGrantReadsAnyMapOfSlugAndCapability) {
  const std::map<std::pair<std::string, std::string>, StoredGrant> grants = {
      {{"lunch", "camera"}, StoredGrant::kGranted},
      {{"lunch", "location"}, StoredGrant::kDenied},
      {{"lunch", "microphone"}, StoredGrant::kSomethingElse},
  };
  // find_grant maps kGranted to kGranted and any other stored value to kDenied; a missing slug, or
  // a capability in another case, gives kNone.
  EXPECT_EQ(find_grant(grants, "lunch", "camera"), GrantLookup::kGranted);
  EXPECT_EQ(find_grant(grants, "lunch", "location"), GrantLookup::kDenied);
  EXPECT_EQ(find_grant(grants, "lunch", "microphone"), GrantLookup::kDenied);
  EXPECT_EQ(find_grant(grants, "dinner", "camera"), GrantLookup::kNone);
  EXPECT_EQ(find_grant(grants, "lunch", "Camera"), GrantLookup::kNone);
}

}  // namespace
}  // namespace corvella::core
