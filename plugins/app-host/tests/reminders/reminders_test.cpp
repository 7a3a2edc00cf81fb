/*
 * Exercises reminders at three levels. The launcher-only commands reminders_status and
 * reminders_replace are called straight through their bodies against a TestApp that manages a
 * Reminders state. The loading and keep-running rules of that state are checked next. Last comes
 * the clock logic, driven on a bare ReminderState. The clock tests pass the wall time and a steady
 * time point into run_clock_cycle and clock_wait, so due, missed, held and released occurrences
 * are checked with no real waiting. Schedules are built as JSON by daily() and turned into slots
 * keyed app:id#time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/command_call.h"
#include "reminders/notification_taps.h"
#include "reminders/reminder_clock.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_icons.h"
#include "reminders/reminders_state.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {

using namespace std::chrono;
using nlohmann::json;

// Every instant falls in one fixed month, so expected fires compare exactly; utc(10, 9, 0) is
// 09:00 on day 10.
core::UtcInstant utc(int day, int hour, int minute) {
  return core::UtcInstant(sys_days(year(2026) / March / day) + hours(hour) + minutes(minute));
}

// One daily schedule with a single time in the UTC zone. Its id and time form the slot key, so
// daily("a", "09:00") held for app shop becomes "shop:a#09:00".
json daily(const std::string& id, const std::string& time, bool late = false) {
  return {{"id", id},
          {"rule", {{"kind", "daily"}, {"times", {time}}}},
          {"tz", "UTC"},
          {"late", late},
          {"payload", {{"title", "Water"}, {"body", "the plants"}, {"path", "/garden"}}}};
}

// A managed reminder state whose store lies in the test's data folder; without an icon folder,
// so no test reaches for the network.
std::shared_ptr<Reminders> manage_reminders(testing::TestApp& test, core::Saved saved = {},
                                            core::UtcInstant last_poll = utc(10, 8, 0)) {
  auto reminders =
      build_reminders(core::reminder_paths(test.data_dir()), std::move(saved), last_poll);
  reminders->icon_folder.reset();
  // Managing the state on the app is what lets the command bodies find it; without it they answer
  // as unsupported, as WithoutStateUnsupported shows.
  test.build().manage(reminders);
  return reminders;
}

// Runs a command body directly on a CommandCall, skipping the host's dispatcher. caller defaults
// to "_launcher", the only caller these commands serve.
CommandAnswer call_body(testing::TestApp& test, CommandAnswer (*body)(CommandCall&),
                        std::string_view name, const json& args,
                        const std::string& caller = "_launcher") {
  CommandCall call{test.build(), name, CommandArgs(name, args), caller};
  return body(call);
}

CommandAnswer status(testing::TestApp& test, const json& args) {
  return call_body(test, reminders_status, "reminders_status", args);
}

CommandAnswer replace(testing::TestApp& test, const json& apps) {
  return call_body(test, reminders_replace, "reminders_replace", {{"apps", apps}});
}

ReminderState& unlocked(Reminders& reminders) {
  return reminders.state.lock_ignoring_poison().get();
}

// With no state managed, status reports unsupported with zero defaults, and replace keeps nothing
// and answers 0.
TEST(RemindersCommands, WithoutStateUnsupported) {
  testing::TestApp test;
  auto answer = status(test, {{"signedIn", true}});
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value().dump(),
            R"({"supported":false,"count":0,"wantsRefresh":false,"next":null})");
  EXPECT_EQ(replace(test, json::array()).value(), 0);
}

// Argument checks come before the caller check. A call from "shop" with an unknown key, or with a
// null "late", is told what is wrong with its arguments. Only a well-formed call gets the launcher
// refusal.
TEST(RemindersCommands, ArgumentsBeforeCallerCheck) {
  testing::TestApp test;
  manage_reminders(test);
  auto bad = call_body(test, reminders_status, "reminders_status", {{"wanted", "yes"}}, "shop");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("`wanted`"), std::string::npos) << bad.error();
  auto bad_item =
      call_body(test, reminders_replace, "reminders_replace",
                {{"apps", {{{"app", "shop"}, {"schedules", {}}, {"late", nullptr}}}}}, "shop");
  ASSERT_FALSE(bad_item.ok());
  EXPECT_NE(bad_item.error().find("`apps`"), std::string::npos) << bad_item.error();
  auto other = call_body(test, reminders_status, "reminders_status", json::object(), "shop");
  EXPECT_EQ(other.error(), "only the launcher may do this");
}

// The saved schedule and a last poll of 08:00 are restored on the first status, which counts one
// slot, names 09:00 as next and asks for fresh schedules.
TEST(RemindersCommands, FirstStatusRestoresAndAsksForRefresh) {
  testing::TestApp test;
  core::Saved saved;
  saved.apps["shop"] = {daily("a", "09:00")};
  manage_reminders(test, saved, utc(10, 8, 0));
  auto answer = status(test, {{"signedIn", true}, {"user", "u1"}});
  EXPECT_EQ(answer.value().dump(),
            R"({"supported":true,"count":1,"wantsRefresh":true,"next":"2026-03-10T09:00:00Z"})");
}

TEST(RemindersCommands, ReplaceKeepsOnlyWhileActive) {
  testing::TestApp test;
  auto reminders = manage_reminders(test);
  json apps = {{{"app", "shop"}, {"schedules", {daily("a", "09:00")}}}};
  // Before any status the reminders are not active, so the replace answers 0 and leaves the slot
  // table empty.
  EXPECT_EQ(replace(test, apps).value(), 0);
  EXPECT_TRUE(unlocked(*reminders).slots.empty());

  ASSERT_TRUE(status(test, {{"signedIn", true}}).ok());
  // Later items of a slug win unless empty; invalid slugs are dropped; "late" is written in.
  json schedules = {daily("a", "09:00"), daily("a", "09:00"), daily("b", "10:00"), 7};
  schedules[0]["late"] = false;
  // shop's second entry replaces its first, so z is gone. news's later empty entry is skipped,
  // which keeps n. The two copies of a share one slot, so three slots remain: shop a, shop b and
  // news n.
  apps = {{{"app", "shop"}, {"schedules", {daily("z", "11:00")}}},
          {{"app", "shop"}, {"schedules", schedules}, {"late", true}},
          {{"app", "news"}, {"schedules", {daily("n", "12:00")}}},
          {{"app", "news"}, {"schedules", json::array()}},
          {{"app", "Bad_Slug"}, {"schedules", {daily("x", "13:00")}}}};
  EXPECT_EQ(replace(test, apps).value(), 4);
  const ReminderState& state = unlocked(*reminders);
  EXPECT_EQ(state.slots.size(), 3u);
  EXPECT_TRUE(state.slots.contains("shop:a#09:00"));
  EXPECT_TRUE(state.slots.contains("news:n#12:00"));
  // The entry's "late": true overrides the false written into the first schedule, both in the slot
  // and in the stored copy. The invalid item 7 is still stored as given.
  EXPECT_TRUE(state.slots.at("shop:a#09:00").late);
  auto stored = core::parse_saved(test.read_file("reminders.json"));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value().apps.at("shop")[0]["late"], true);
  EXPECT_EQ(stored.value().apps.at("shop")[3], 7);
  EXPECT_EQ(stored.value().apps.count("Bad_Slug"), 0u);

  // Fresh schedules were just handed over; a closing window asks for more.
  EXPECT_EQ(status(test, json::object()).value()["wantsRefresh"], false);
  // A closing window raises the refresh wish for exactly one status; the status after that reads
  // false again.
  note_window_closing(*reminders);
  EXPECT_EQ(status(test, json::object()).value()["wantsRefresh"], true);
  EXPECT_EQ(status(test, json::object()).value()["wantsRefresh"], false);
}

// Signing out drops every saved app, reports count 0 and next null, and rewrites the store with
// empty apps. A launcher report is still kept: wanted is true, and the "Granted" given here leaves
// permission at kDefault.
TEST(RemindersCommands, SignOutForgetsAndReportIsKept) {
  testing::TestApp test;
  core::Saved saved;
  saved.apps["shop"] = {daily("a", "09:00")};
  auto reminders = manage_reminders(test, saved);
  auto answer = status(test, {{"signedIn", false}, {"permission", "Granted"}});
  EXPECT_EQ(answer.value().dump(),
            R"({"supported":true,"count":0,"wantsRefresh":true,"next":null})");
  const ReminderState& state = unlocked(*reminders);
  EXPECT_TRUE(state.saved.apps.empty());
  ASSERT_TRUE(state.report);
  EXPECT_EQ(state.report->permission, core::NotificationPermission::kDefault);
  EXPECT_TRUE(state.report->wanted);
  EXPECT_EQ(test.read_file("reminders.json").rfind(R"({"apps":{},"last_poll":")", 0), 0u);
}

// With nothing saved, signing out has nothing to forget and creates no store file.
TEST(RemindersCommands, SignOutWithNothingHeldWritesNothing) {
  testing::TestApp test;
  manage_reminders(test);
  ASSERT_TRUE(status(test, {{"signedIn", false}}).ok());
  EXPECT_FALSE(std::filesystem::exists(test.data_dir() / "reminders.json"));
}

// On load, the "Bad" slug is dropped, while shop keeps both items even though they are not
// schedules. A last poll from far in the past is raised to load time minus 93600 s (26 h). The
// clock readings taken before and after the load bracket that value.
TEST(RemindersState, LoadsStoreWithClampedLastPoll) {
  testing::TestApp test;
  test.write_file("reminders.json",
                  R"({"apps":{"shop":[1,2],"Bad":[3]},"last_poll":"2000-01-01T00:00:00Z"})");
  auto before = system_clock::now();
  auto reminders = load_reminders(test.data_dir());
  const ReminderState& state = unlocked(*reminders);
  EXPECT_EQ(state.saved.apps.size(), 1u);
  EXPECT_EQ(state.saved.apps.at("shop").size(), 2u);
  EXPECT_GE(state.last_poll, before - seconds(93600));
  EXPECT_LE(state.last_poll, system_clock::now() - seconds(93600));
  EXPECT_EQ(reminders->icon_folder, test.data_dir() / "reminder-icons");

  // Without a data folder the state lives in memory only, with no store file and no icon folder.
  auto memory_only = load_reminders(std::nullopt);
  EXPECT_FALSE(memory_only->store_file);
  EXPECT_FALSE(memory_only->icon_folder);
}

TEST(RemindersState, AZoneWithoutRulesIsNamedOnceARun) {
  // Names no other test reports, so that the run's memory of reported zones starts empty here.
  ::testing::internal::CaptureStderr();
  // Each zone is named only the first time the run sees it. The second Kanton, the empty list and
  // the repeated Troll print nothing, and Qostanay adds one line.
  report_zones_without_rules({"Antarctica/Troll", "Pacific/Kanton"});
  report_zones_without_rules({"Pacific/Kanton"});
  report_zones_without_rules({});
  report_zones_without_rules({"Antarctica/Troll", "Asia/Qostanay"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "reminders in the time zone Antarctica/Troll will not fire: the system has no rules "
            "for it\n"
            "reminders in the time zone Pacific/Kanton will not fire: the system has no rules for "
            "it\n"
            "reminders in the time zone Asia/Qostanay will not fire: the system has no rules for "
            "it\n");
}

// Staying alive in the background needs all three: active reminders, a tray and a pending refresh.
// The flags are set one at a time, and only the last one makes the answer true.
TEST(RemindersState, KeepsRunningOnlyWithTrayAndWork) {
  Reminders reminders;
  ReminderState& state = unlocked(reminders);
  state.reminders_active = true;
  EXPECT_FALSE(keeps_running_in_background(reminders));
  state.tray_exists = true;
  EXPECT_FALSE(keeps_running_in_background(reminders));
  state.refresh_pending = true;
  EXPECT_TRUE(keeps_running_in_background(reminders));
}

// A bare ReminderState with no app, plus a fixed steady base, mono, from which hold times are
// measured as offsets.
struct ClockFixture : ::testing::Test {
  ReminderState state;
  steady_clock::time_point mono = steady_clock::now();

  // The slot table is rebuilt from saved.apps each time, so the two always agree; replacing shop's
  // schedules also drops any earlier slot.
  void hold(const json& schedule) {
    state.saved.apps["shop"] = {schedule};
    state.slots = core::slot_table(core::slots_from_apps(state.saved.apps));
    state.reminders_active = true;
  }
};

// With a poll at 08:55 and a cycle at 09:10, the 09:00 fire is inside the window and is shown
// without a missed label. The poll moves to 09:10, in both the instant and the saved text. No
// other fire comes before the next day, so the wait is the maximum.
TEST_F(ClockFixture, DueOccurrenceIsShownAndPollAdvances) {
  hold(daily("a", "09:00"));
  state.last_poll = utc(10, 8, 55);
  auto cycle = run_clock_cycle(state, std::nullopt, utc(10, 9, 10), mono);
  ASSERT_EQ(cycle.show.size(), 1u);
  EXPECT_EQ(cycle.show[0].fire, utc(10, 9, 0));
  EXPECT_FALSE(cycle.show[0].label);
  EXPECT_EQ(state.last_poll, utc(10, 9, 10));
  EXPECT_EQ(state.saved.last_poll, "2026-03-10T09:10:00Z");
  EXPECT_EQ(cycle.wait, kClockMaxWait);

  // The next window, 09:10 to 09:11, holds no fire, so 09:00 is not shown twice.
  auto idle = run_clock_cycle(state, std::nullopt, utc(10, 9, 11), mono);
  EXPECT_TRUE(idle.show.empty());
}

TEST_F(ClockFixture, InactiveComputesNothing) {
  hold(daily("a", "09:00"));
  state.reminders_active = false;
  state.last_poll = utc(10, 8, 55);
  auto cycle = run_clock_cycle(state, std::nullopt, utc(10, 9, 10), mono);
  EXPECT_FALSE(cycle.active);
  // An inactive state leaves last_poll untouched.
  EXPECT_EQ(state.last_poll, utc(10, 8, 55));
}

// With a poll at 08:00 and a cycle at 09:20, the 09:00 fire of a late slot is not shown at once.
// It is held in pending_missed while a refresh is asked for. After kMissedHoldTime it is released
// with its fire time as the label, and the "de" locale puts the German missed line above title and
// body.
TEST_F(ClockFixture, MissedLateOccurrenceWaitsThenShowsWithLabel) {
  auto schedule = daily("a", "09:00", true);
  schedule["payload"]["locale"] = "de";
  hold(schedule);
  state.last_poll = utc(10, 8, 0);
  auto first = run_clock_cycle(state, std::nullopt, utc(10, 9, 20), mono);
  EXPECT_TRUE(first.show.empty());
  EXPECT_EQ(state.pending_missed.size(), 1u);
  EXPECT_TRUE(state.refresh_pending);

  auto later = run_clock_cycle(state, std::nullopt, utc(10, 9, 21), mono + kMissedHoldTime);
  ASSERT_EQ(later.show.size(), 1u);
  EXPECT_EQ(later.show[0].label, "09:00");
  EXPECT_TRUE(state.pending_missed.empty());
  auto shown = reminder_notification(later.show[0], "Shop", std::nullopt);
  EXPECT_EQ(shown.title, "Shop");
  EXPECT_EQ(shown.body, "Verpasst um 09:00\nWater\nthe plants");
  EXPECT_EQ(shown.extras.dump(), R"({"path":"/garden","slug":"shop"})");
  EXPECT_FALSE(shown.icon_path);
}

// A slot without late is never held. A late 23:00 fire found at 01:00 the next day is not held
// either, because it belongs to the previous day.
TEST_F(ClockFixture, MissedWithoutLateOrFromYesterdayIsNotShown) {
  hold(daily("a", "09:00", false));
  state.last_poll = utc(10, 8, 0);
  run_clock_cycle(state, std::nullopt, utc(10, 9, 20), mono);
  EXPECT_TRUE(state.pending_missed.empty());

  hold(daily("b", "23:00", true));
  state.last_poll = utc(9, 22, 0);
  run_clock_cycle(state, std::nullopt, utc(10, 1, 0), mono);
  EXPECT_TRUE(state.pending_missed.empty());
}

// With this report the due fire is dropped, yet the poll still advances to 09:10, so the fire is
// not found again later.
TEST_F(ClockFixture, UnwantedRemindersAreDropped) {
  hold(daily("a", "09:00", true));
  state.report = core::LauncherReport{std::nullopt, true, false, {}};
  state.last_poll = utc(10, 8, 55);
  auto cycle = run_clock_cycle(state, std::nullopt, utc(10, 9, 10), mono);
  EXPECT_TRUE(cycle.show.empty());
  EXPECT_EQ(state.last_poll, utc(10, 9, 10));
}

// At 08:59:55 the 09:00 fire is 5 s away, and that becomes the wait.
TEST_F(ClockFixture, WaitEndsAtNextFire) {
  hold(daily("a", "09:00"));
  state.last_poll = utc(10, 8, 59);
  auto cycle = run_clock_cycle(state, std::nullopt, utc(10, 8, 59) + seconds(55), mono);
  EXPECT_EQ(cycle.wait, seconds(5));
}

// Missed reminders found at 09:20 (last poll 08:00) for late slots, released by the next cycle
// once the launcher replaced the schedules or the hold time passed.
struct MissedRelease : ClockFixture {
  void hold_all(const std::vector<json>& schedules) {
    state.saved.apps["shop"] = schedules;
    state.slots = core::slot_table(core::slots_from_apps(state.saved.apps));
    state.reminders_active = true;
  }

  // Leaves one or more missed fires held and none shown, after a cycle at 09:20 over a poll from
  // 08:00.
  void find_missed(const std::vector<json>& schedules) {
    hold_all(schedules);
    state.last_poll = utc(10, 8, 0);
    auto found = run_clock_cycle(state, std::nullopt, utc(10, 9, 20), mono);
    ASSERT_TRUE(found.show.empty());
    ASSERT_FALSE(state.pending_missed.empty());
  }

  // Runs one cycle at the given wall and steady times and lists the fires it shows, in order.
  std::vector<core::UtcInstant> released_fires(core::UtcInstant now,
                                               steady_clock::time_point mono_now) {
    auto cycle = run_clock_cycle(state, std::nullopt, now, mono_now);
    std::vector<core::UtcInstant> fires;
    for (const auto& notice : cycle.show) fires.push_back(notice.fire);
    return fires;
  }
};

// At 89 s with no replace, nothing is released and the refresh stays asked for. A replace stamped
// before the hold began does not count. One stamped at 31 s releases the 09:00 fire on the next
// cycle, at 32 s, and clears the hold.
TEST_F(MissedRelease, AReplaceReleasesAtOnceOtherwiseAfterTheHoldTime) {
  find_missed({daily("a", "09:00", true)});
  EXPECT_TRUE(released_fires(utc(10, 9, 21), mono + seconds(89)).empty());
  EXPECT_TRUE(state.refresh_pending);
  // A replace from before the reminders were held releases nothing early.
  state.replaced_at = mono - seconds(1);
  EXPECT_TRUE(released_fires(utc(10, 9, 21), mono + seconds(30)).empty());
  state.replaced_at = mono + seconds(31);
  EXPECT_EQ(released_fires(utc(10, 9, 21), mono + seconds(32)),
            std::vector<core::UtcInstant>{utc(10, 9, 0)});
  EXPECT_TRUE(state.pending_missed.empty());
  EXPECT_FALSE(state.pending_since);
}

// Seven late slots from 08:30 to 08:36 are all held, but the release shows only the five latest,
// 08:32 to 08:36, in order of fire.
TEST_F(MissedRelease, OnlyTheFiveLatestAreShownOldestFirst) {
  std::vector<json> schedules;
  for (int minute = 0; minute < 7; ++minute)
    schedules.push_back(daily("s" + std::to_string(minute), "08:3" + std::to_string(minute), true));
  find_missed(schedules);
  EXPECT_EQ(state.pending_missed.size(), 7u);
  auto fires = released_fires(utc(10, 9, 21), mono + kMissedHoldTime);
  std::vector<core::UtcInstant> latest;
  for (int minute = 2; minute < 7; ++minute) latest.push_back(utc(10, 8, 30 + minute));
  EXPECT_EQ(fires, latest);
}

TEST_F(MissedRelease, SlotsRemovedOrChangedSinceAreDropped) {
  json once = daily("once", "09:00", true);
  once["rule"] = {{"kind", "once"}, {"at", "2026-03-10T09:00"}};
  json weekdays = daily("a", "09:00", true);
  weekdays["rule"] = {{"kind", "weekdays"}, {"times", {"09:00"}}, {"days", {"MO"}}};
  json not_late = daily("a", "09:00", false);
  const struct {
    const char* what;
    std::vector<json> before;
    std::vector<json> after;
    bool shown;
  } cases[] = {
      {"unchanged", {daily("a", "09:00", true)}, {daily("a", "09:00", true)}, true},
      {"removed daily slot", {daily("a", "09:00", true)}, {}, false},
      {"removed one-off slot", {once}, {}, true},
      {"moved to another time", {daily("a", "09:00", true)}, {daily("a", "09:30", true)}, false},
      // 10 March 2026 is a Tuesday.
      {"no longer on this day", {daily("a", "09:00", true)}, {weekdays}, false},
      {"no longer late", {daily("a", "09:00", true)}, {not_late}, false},
  };
  // Each case starts from an empty state, holds a 09:00 fire under before, swaps in after, and
  // releases once the hold time has passed. Only an unchanged slot or a removed one-off slot is
  // shown, and the hold is empty afterwards in every case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state = ReminderState{};
    find_missed(c.before);
    hold_all(c.after);
    EXPECT_EQ(released_fires(utc(10, 9, 21), mono + kMissedHoldTime).size(), c.shown ? 1u : 0u);
    EXPECT_TRUE(state.pending_missed.empty());
  }
}

// A fire held at 23:20 is dropped when the release comes at 00:01 the next day, even though the
// hold time has passed.
TEST_F(MissedRelease, AReminderStillHeldAtMidnightIsDropped) {
  hold_all({daily("a", "23:00", true)});
  state.last_poll = utc(10, 22, 0);
  run_clock_cycle(state, std::nullopt, utc(10, 23, 20), mono);
  ASSERT_EQ(state.pending_missed.size(), 1u);
  EXPECT_TRUE(released_fires(utc(11, 0, 1), mono + kMissedHoldTime).empty());
  EXPECT_TRUE(state.pending_missed.empty());
}

TEST_F(MissedRelease, AClockSetBackComputesNothingAndKeepsThePoll) {
  hold_all({daily("a", "09:00", true)});
  state.last_poll = utc(10, 9, 10);
  // The wall clock at 08:50 is behind the 09:10 poll, so the cycle computes nothing and keeps the
  // poll.
  auto cycle = run_clock_cycle(state, std::nullopt, utc(10, 8, 50), mono);
  EXPECT_TRUE(cycle.show.empty());
  EXPECT_TRUE(state.pending_missed.empty());
  EXPECT_EQ(state.last_poll, utc(10, 9, 10));
  // Once the clock passes the last poll again, the 09:00 occurrence is not shown a second time.
  EXPECT_TRUE(run_clock_cycle(state, std::nullopt, utc(10, 9, 11), mono).show.empty());
}

// A notification server that takes three seconds to answer: the clock's sleep is what is left
// until the next occurrence once the notification is shown, not what was left before.
TEST(ReminderClockTurn, MeasuresItsWaitAfterShowing) {
  testing::TestApp test;
  core::Saved saved;
  saved.apps["shop"] = {daily("a", "09:00"), daily("b", "09:05")};
  auto reminders = manage_reminders(test, saved, utc(10, 8, 55));
  unlocked(*reminders).reminders_active = true;
  // The clock is read twice: at 09:00:01 for the cycle that shows a, then at 09:04:52 after
  // showing, which leaves 8 s until b at 09:05. Any reading past the end repeats the last value.
  std::vector<core::UtcInstant> readings = {utc(10, 9, 0) + seconds(1), utc(10, 9, 5) - seconds(8)};
  std::size_t read = 0;
  auto turn = reminder_clock_turn(test.app(), *reminders,
                                  [&] { return readings[std::min(read++, readings.size() - 1)]; });
  ASSERT_TRUE(turn);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(turn->wait, seconds(8));
  // The poll records the first reading, not the one taken after showing.
  EXPECT_EQ(unlocked(*reminders).last_poll, utc(10, 9, 0) + seconds(1));
}

TEST(ReminderClockTurn, AnOccurrenceThatCameWhileShowingIsNotSleptPast) {
  ReminderState state;
  state.saved.apps["shop"] = {daily("a", "09:05")};
  state.slots = core::slot_table(core::slots_from_apps(state.saved.apps));
  state.last_poll = utc(10, 9, 4);
  // With a poll at 09:04 and a fire at 09:05: once the fire has passed unpolled, the wait is the
  // minimum. From 09:04, the 60 s left yield kClockMaxWait. At 3 s before the fire, the wait is 3
  // s.
  EXPECT_EQ(clock_wait(state, utc(10, 9, 5) + seconds(1)), kClockMinWait);
  EXPECT_EQ(clock_wait(state, utc(10, 9, 4)), kClockMaxWait);
  EXPECT_EQ(clock_wait(state, utc(10, 9, 5) - seconds(3)), seconds(3));
}

TEST(ShownNotifications, KeepsNewest64AndTapsFindThem) {
  ReminderState state;
  core::DueNotice notice;
  notice.app = "shop";
  notice.path = "/garden";
  notice.fire = utc(10, 9, 0);
  // 65 ids are recorded for one notice; the 64-entry limit pushes out id 1, the oldest.
  for (std::uint32_t id = 1; id <= 65; ++id) record_shown(state, id, notice);
  EXPECT_EQ(state.shown_ids.size(), 64u);
  EXPECT_FALSE(state.shown.contains(1));
  EXPECT_TRUE(state.shown.contains(65));

  using Page = std::optional<std::pair<std::string, std::string>>;
  Page page{{"shop", "/garden"}};
  // A known id opens its page however late; without one only a notice from the last 120 s.
  EXPECT_EQ(tapped_page(state, 2, utc(12, 0, 0)), page);
  EXPECT_EQ(tapped_page(state, std::nullopt, utc(10, 9, 2)), page);
  EXPECT_EQ(tapped_page(state, 1, utc(10, 9, 2)), page);
  EXPECT_EQ(tapped_page(state, std::nullopt, utc(10, 9, 2) + nanoseconds(1)), std::nullopt);
  EXPECT_EQ(tapped_page(state, std::nullopt, utc(10, 8, 59)), std::nullopt);
}

TEST(ReminderIcons, BodyBounds) {
  // The header of a 192 x 192 RGBA PNG, and the same header stating 1025 x 192.
  const std::string png(
      "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\xc0\x00\x00\x00\xc0\x08\x06\x00\x00\x00"
      "\x52\xdc\x6c\x07",
      33);
  const std::string too_wide(
      "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x04\x01\x00\x00\x00\xc0\x08\x06\x00\x00\x00"
      "\x75\x78\x7a\x1a",
      33);
  // A body of exactly kMaxReminderIconBytes (the 33 header bytes plus filler) is kept, and one
  // byte more is not. Seven or eight bytes, a header stating too great a width, and a body without
  // the PNG header are all refused.
  struct Case {
    std::string body;
    bool kept;
  } cases[] = {
      {png, true},
      {png + std::string(kMaxReminderIconBytes - 33, 'x'), true},
      {png + std::string(kMaxReminderIconBytes - 32, 'x'), false},
      {png.substr(0, 7), false},
      {png.substr(0, 8), false},
      {too_wide, false},
      {"\xff\xd8\xff\xe0" + std::string(100, 'x'), false},
  };
  // On failure the body size is printed, since the bodies are binary.
  for (const auto& c : cases) EXPECT_EQ(is_reminder_icon_body(c.body), c.kept) << c.body.size();
}

}  // namespace
}  // namespace corvella::apphost
