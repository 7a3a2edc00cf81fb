/*
 * Tests the app host's command dispatch through TestApp::call, which reports whether a command was
 * handled, whether it succeeded, and its answer text. The file covers exact name matching,
 * argument decoding before caller checks, shell_info freshness from marker files, and catalog
 * keeping with 304 renewal. It also covers the "lock" answer from poisoned locks, the handoff
 * file, validation of appearance and theme colours, one-shot inboxes and cleaning of window
 * titles. poison marks a PoisonMutex poisoned by throwing while its guard is held, and
 * clear_poison heals it again between cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app_host_state.h"
#include "links/link_inboxes.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {

using testing::CallResult;
using testing::TestApp;

// set_handoff accepts this token and keeps it, while "v2.nope" below is rejected.
constexpr const char* kToken = "v1.abcdefgh.ijklmnop.1";

template <class T>
void poison(core::PoisonMutex<T>& mutex) {
  try {
    auto held = mutex.lock();
    throw 1;
  } catch (int) {
  }
}

TEST(Dispatcher, MatchesNamesExactly) {
  TestApp test;
  // Near misses (singular, wrong case, trailing space) are not handled at all, rather than
  // answered with an error.
  EXPECT_FALSE(test.call("list_app").handled);
  EXPECT_FALSE(test.call("List_apps").handled);
  EXPECT_FALSE(test.call("list_apps ").handled);
  auto listed = test.call("list_apps");
  EXPECT_TRUE(listed.ok);
  EXPECT_EQ(listed.text, "[]");
}

TEST(Dispatcher, ReadsArgumentsBeforeCheckingTheCaller) {
  TestApp test;
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* caller;
    std::string expected;
  };
  // Arguments are decoded first: the launcher still gets an args error for a missing slug, and
  // "notes" is refused as a caller only once its args are valid. "_launcher_" and an empty caller
  // are not the launcher.
  const Case cases[] = {
      {"set_handoff",
       {{"value", 5}},
       "notes",
       "invalid args `value` for command `set_handoff`: invalid type: number, expected a string"},
      {"set_app_title",
       {{"title", "x"}},
       "_launcher",
       "invalid args `slug` for command `set_app_title`: missing required key slug"},
      {"set_app_title",
       {{"slug", "notes"}, {"title", "x"}},
       "notes",
       "only the launcher may do this"},
      {"catalog_keep",
       {{"answer", {{"status", 200}}}},
       "notes",
       "invalid args `answer` for command `catalog_keep`: "},
      {"shell_info", nlohmann::json::object(), "_launcher_", "only the launcher may do this"},
      {"take_auth_callback", nlohmann::json::object(), "", "only the launcher may do this"},
      {"open_sign_in", nlohmann::json::object(), "notes",
       "invalid args `url` for command `open_sign_in`: missing required key url"},
      {"shell_fetch", {{"req", "x"}}, "notes", "invalid args `req` for command `shell_fetch`: "},
  };
  for (const auto& c : cases) {
    CallResult result = test.call(c.command, c.args, c.caller);
    EXPECT_TRUE(result.handled) << c.command;
    EXPECT_FALSE(result.ok) << c.command;
    // The comparison is on a prefix because some messages go on with the parser's detail.
    EXPECT_EQ(result.text.substr(0, c.expected.size()), c.expected) << c.command;
  }
}

TEST(Dispatcher, ShellInfoAnswersInMemberOrderAndFreshUntilTheUsageMarker) {
  TestApp test;
  auto first = test.call("shell_info");
  ASSERT_TRUE(first.ok) << first.text;
  // Members appear in declaration order, not sorted. fresh is true while neither a usage marker
  // nor a kept catalog exists.
  EXPECT_EQ(first.text, R"({"platform":"linux","version":"0.3.4","store":"direct","fresh":true,)"
                        R"("clearsDevice":true,"toolSession":true,"builder":false})");
  test.write_file("usage.known", "");
  // An empty usage.known file is enough to end freshness.
  EXPECT_NE(test.call("shell_info").text.find(R"("fresh":false)"), std::string::npos);
}

TEST(Dispatcher, ShellInfoIsNotFreshWhenACatalogWasKeptBefore) {
  TestApp test;
  // A catalog cache file ends freshness even when its contents do not parse.
  test.write_file("catalog-cache.json", "not a cache");
  EXPECT_NE(test.call("shell_info").text.find(R"("fresh":false)"), std::string::npos);
  test.write_file("usage.known", "");
  // Removing the marker does not bring freshness back while the cache file remains.
  std::filesystem::remove(test.data_dir() / "usage.known");
  EXPECT_NE(test.call("shell_info").text.find(R"("fresh":false)"), std::string::npos);
}

// The etag and cacheControl arguments default to JSON null.
nlohmann::json catalog_answer(int status, const std::string& body, nlohmann::json etag = nullptr,
                              nlohmann::json cache_control = nullptr) {
  return {{"answer",
           {{"status", status}, {"etag", etag}, {"cacheControl", cache_control}, {"body", body}}}};
}

// The entry with slug "Bad" is invalid and gets dropped, so one entry survives.
const char* kCatalog =
    R"({"z":1,"entries":[{"slug":"notes","name":"Notes","icon":"https://notes.corvella.page/i.png",)"
    R"("themeColor":"#112233","installable":"standalone"},{"slug":"Bad"}]})";

TEST(Dispatcher, CatalogKeepStoresCleanedBodiesAndRenewsOn304) {
  TestApp test;
  // A 304 with nothing cached is an error, and the cache stays empty.
  EXPECT_EQ(test.call("catalog_keep", catalog_answer(304, "")).text, "NothingCached");
  EXPECT_EQ(test.call("catalog_cached").text, "null");

  auto kept = test.call("catalog_keep", catalog_answer(200, kCatalog, "unquoted", "max-age=600"));
  ASSERT_TRUE(kept.ok) << kept.text;
  EXPECT_EQ(kept.text, R"({"changed":true,"dropped":1})");
  auto file = nlohmann::json::parse(test.read_file("catalog-cache.json"));
  // An etag without quotes is stored as null, and "max-age=600" becomes max_age_s 600.
  EXPECT_TRUE(file["etag"].is_null());
  EXPECT_EQ(file["max_age_s"], 600);
  // The cache file begins with its body key.
  EXPECT_EQ(test.read_file("catalog-cache.json").rfind(R"({"body":)", 0), 0u);

  auto cached = test.call("catalog_cached");
  // catalog_cached answers with a JSON string that holds the body, so it is parsed twice.
  auto body = nlohmann::json::parse(nlohmann::json::parse(cached.text).get<std::string>());
  EXPECT_EQ(body["entries"].size(), 1u);

  // A 304 renews the kept catalog without changing it.
  EXPECT_EQ(test.call("catalog_keep", catalog_answer(304, "")).text,
            R"({"changed":false,"dropped":0})");
  // A non-200, non-304 status is an error and leaves the cached answer untouched.
  EXPECT_EQ(test.call("catalog_keep", catalog_answer(500, kCatalog)).text, "Status(500)");
  EXPECT_EQ(test.call("catalog_cached").text, cached.text);
}

TEST(Dispatcher, CatalogCommandsAnswerLockWhenPoisoned) {
  TestApp test;
  poison(app_host_state(test.build()).catalog);
  EXPECT_EQ(test.call("catalog_cached").text, "lock");
  EXPECT_EQ(test.call("catalog_keep", catalog_answer(200, kCatalog)).text, "lock");
}

// Each command that needs a poisoned lock fails with "lock" instead of answering as if the state
// were empty: an empty list would tell the launcher there is nothing to clear or nothing open.
TEST(Dispatcher, CommandsMeetingAPoisonedLockAnswerLock) {
  TestApp test;
  AppHostState& state = app_host_state(test.build());
  struct Case {
    const char* command;
    nlohmann::json args;
    std::function<void(bool)> poisoned;  // true poisons the command's lock, false heals it
  };
  // Takes a pointer to one of the state's mutexes and returns a toggle that poisons or heals it.
  auto lock_of = [&state](auto AppHostState::*lock) {
    return std::function<void(bool)>([&state, lock](bool on) {
      if (on) {
        poison(state.*lock);
      } else {
        (state.*lock).clear_poison();
      }
    });
  };
  const Case cases[] = {
      {"list_grants", nlohmann::json::object(), lock_of(&AppHostState::grants)},
      {"set_grant",
       {{"slug", "notes"}, {"capability", "camera"}, {"state", "granted"}},
       lock_of(&AppHostState::grants)},
      {"list_apps", nlohmann::json::object(), lock_of(&AppHostState::recent_apps)},
      {"set_user_apps", {{"apps", nlohmann::json::array()}}, lock_of(&AppHostState::user_apps)},
      {"clear_device", nlohmann::json::object(), lock_of(&AppHostState::user_apps)},
      {"catalog_cached", nlohmann::json::object(), lock_of(&AppHostState::catalog)},
      {"app_account", {{"user", "user_1"}}, lock_of(&AppHostState::app_account)},
  };
  for (const auto& c : cases) {
    c.poisoned(true);
    auto answer = test.call(c.command, c.args);
    // Healing straight after the call keeps later cases and the final checks free of poison.
    c.poisoned(false);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.text, "lock") << c.command;
  }
  // With the locks healed, the same commands answer with empty state again.
  EXPECT_EQ(test.call("list_grants").text, R"({"grants":[]})");
  EXPECT_EQ(test.call("list_apps").text, "[]");
}

TEST(Dispatcher, SetHandoffWritesTheFileAndAnInvalidTokenRemovesIt) {
  TestApp test;
  ASSERT_TRUE(test.call("set_handoff", {{"value", kToken}}).ok);
  std::string stored = test.read_file("handoff");
  // The file starts with the token and a space, and more follows.
  EXPECT_EQ(stored.rfind(std::string(kToken) + " ", 0), 0u) << stored;
  EXPECT_TRUE(app_host_state(test.app()).handoff.lock().value()->has_value());

  // An invalid token is not an error: it clears the file and the in-memory value, and answers
  // null.
  auto cleared = test.call("set_handoff", {{"value", "v2.nope"}});
  EXPECT_TRUE(cleared.ok);
  EXPECT_EQ(cleared.text, "null");
  EXPECT_FALSE(std::filesystem::exists(test.data_dir() / "handoff"));
  EXPECT_FALSE(app_host_state(test.app()).handoff.lock().value()->has_value());
}

TEST(Dispatcher, SetHandoffChangesTheFileEvenWhenItsLockIsPoisoned) {
  TestApp test;
  poison(app_host_state(test.build()).handoff);
  // The file is written even though the poisoned lock makes the command answer "lock".
  EXPECT_EQ(test.call("set_handoff", {{"value", kToken}}).text, "lock");
  EXPECT_FALSE(test.read_file("handoff").empty());
}

TEST(Dispatcher, AppearanceAndThemeColours) {
  TestApp test;
  EXPECT_EQ(test.call("set_appearance", {{"mode", "dark"}}).text, "null");
  EXPECT_EQ(test.call("set_appearance", {{"mode", "system"}}).text, "null");
  // Appearance modes match case-sensitively.
  EXPECT_EQ(test.call("set_appearance", {{"mode", "Dark"}}).text, "unknown appearance: Dark");
  auto colours = [](const char* accent) {
    return nlohmann::json{{"accentLight", accent},
                          {"accentDark", "#000000"},
                          {"barLight", "#ffffff"},
                          {"barDark", "#ABCDEF"}};
  };
  EXPECT_EQ(test.call("set_theme_colors", colours("#a1b2c3")).text, "null");
  // Five hex digits are refused, as are seven characters without '#'. Upper-case digits in barDark
  // pass.
  EXPECT_EQ(test.call("set_theme_colors", colours("#a1b2c")).text, "theme colours must be #rrggbb");
  EXPECT_EQ(test.call("set_theme_colors", colours("a1b2c3f")).text,
            "theme colours must be #rrggbb");
}

TEST(Dispatcher, InboxesHandOutTheirTextOnce) {
  TestApp test;
  fw::App& app = test.build();
  *app.state<MissedLinkInbox>()->slug.lock().value() = "notes";
  *app.state<AuthInbox>()->link.lock().value() = "corvella://auth/callback?code=2";
  // Each take empties its inbox, so a second take answers null.
  EXPECT_EQ(test.call("take_missed_link").text, R"("notes")");
  EXPECT_EQ(test.call("take_missed_link").text, "null");
  EXPECT_EQ(test.call("take_auth_callback").text, R"("corvella://auth/callback?code=2")");
  EXPECT_EQ(test.call("take_auth_callback").text, "null");

  poison(app.state<MissedLinkInbox>()->slug);
  poison(app.state<AuthInbox>()->link);
  // A poisoned missed-link inbox answers ok with null, while the poisoned auth inbox fails with
  // "lock".
  auto missed = test.call("take_missed_link");
  EXPECT_TRUE(missed.ok);
  EXPECT_EQ(missed.text, "null");
  auto callback = test.call("take_auth_callback");
  EXPECT_FALSE(callback.ok);
  EXPECT_EQ(callback.text, "lock");
}

TEST(Dispatcher, SetAppTitleCleansTheTitleOfTheAppsWindow) {
  TestApp test;
  fw::App& app = test.build();
  // An upper-case slug fails to parse. A valid slug with no window of that label answers "unknown
  // app".
  EXPECT_EQ(test.call("set_app_title", {{"slug", "Notes"}, {"title", "x"}}).text,
            "not an app slug");
  EXPECT_EQ(test.call("set_app_title", {{"slug", "notes"}, {"title", "x"}}).text, "unknown app");
  fw::WindowOptions options;
  options.label = "notes";
  options.url = "about:blank";
  options.visible = false;
  // A hidden window labelled with the slug stands for the app's window.
  ASSERT_TRUE(app.build_window(options));
  EXPECT_EQ(
      test.call("set_app_title", {{"slug", "notes"}, {"title", "  My\u200b notes\x07 "}}).text,
      "null");
  // The invisible and control characters are removed and the outer spaces trimmed, leaving a
  // single inner space.
  EXPECT_STREQ(gtk_window_get_title(app.window("notes")->gtk_window()), "My notes");
}

}  // namespace
}  // namespace corvella::apphost
