/*
 * Checks how reminder schedules in JSON become ScheduleSlot values. expand_schedule reads one
 * schedule of an app and makes one slot per time, keyed app:id#HH:MM, or app:id for a once rule.
 * slots_from_apps walks a ReminderApps map in key order under limits on values and slots. Most
 * cases start from daily(), change one field with with(), then compare slot keys, so a schedule
 * that breaks a rule shows as an empty key list. Further tests cover reading app lists, zones
 * lacking system rules, and slot tables where a later equal key wins.
 */
#include "reminders/reminder_schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace corvella::core {
namespace {

using namespace std::chrono;
using nlohmann::json;

const AppSlug& notes() {
  // Parsed once into a function-local static and shared by every call; the dereference needs notes
  // to parse as a slug.
  static const AppSlug slug = *AppSlug::parse("notes");
  return slug;
}

// A daily schedule at 08:00 in UTC that makes exactly one slot, "notes:s1#08:00".
json daily(std::string id = "s1") {
  return json{{"id", id},
              {"tz", "UTC"},
              {"payload", {{"title", "Water the plants"}}},
              {"rule", {{"kind", "daily"}, {"times", {"08:00"}}}}};
}

// base is taken by value, so the change never reaches the caller's object.
json with(json base, const std::function<void(json&)>& change) {
  change(base);
  return base;
}

std::vector<std::string> keys_of(const std::vector<ScheduleSlot>& slots) {
  std::vector<std::string> keys;
  for (const auto& slot : slots) keys.push_back(slot.key);
  return keys;
}

std::vector<std::string> keys_for(const json& schedule) {
  return keys_of(expand_schedule(notes(), schedule));
}

using Keys = std::vector<std::string>;
const Keys kOne = {"notes:s1#08:00"};
const Keys kNone = {};

struct Case {
  const char* what;
  json schedule;
  Keys keys;
};

void expect_keys(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(keys_for(c.schedule), c.keys) << c.what;
}

TEST(ReminderSchedule, FlagsStopASlotOnlyWhenTheyAreBooleans) {
  // Only a JSON boolean matters: active false or held true drops the slot, while 0, null or a
  // string in either field leaves it.
  expect_keys({
      {"plain", daily(), kOne},
      {"active 0", with(daily(), [](json& s) { s["active"] = 0; }), kOne},
      {"active null", with(daily(), [](json& s) { s["active"] = nullptr; }), kOne},
      {"active true", with(daily(), [](json& s) { s["active"] = true; }), kOne},
      {"active false", with(daily(), [](json& s) { s["active"] = false; }), kNone},
      {"held string", with(daily(), [](json& s) { s["held"] = "yes"; }), kOne},
      {"held false", with(daily(), [](json& s) { s["held"] = false; }), kOne},
      {"held true", with(daily(), [](json& s) { s["held"] = true; }), kNone},
  });
}

TEST(ReminderSchedule, IdsAreOneToSixtyFourBytes) {
  std::string e_acute_32;
  for (int i = 0; i < 32; ++i) e_acute_32 += "\u00e9";  // two bytes each
  // The id is measured in UTF-8 bytes: 32 é of two bytes each make exactly 64 and pass, and one
  // more byte makes 65 and fails. The id must also be a non-empty string.
  expect_keys({
      {"64 bytes", daily(std::string(64, 'i')), {"notes:" + std::string(64, 'i') + "#08:00"}},
      {"65 bytes", daily(std::string(65, 'i')), kNone},
      {"32 two-byte letters", daily(e_acute_32), {"notes:" + e_acute_32 + "#08:00"}},
      {"32 two-byte letters and one more byte", daily(e_acute_32 + "x"), kNone},
      {"empty", daily(""), kNone},
      {"a number", with(daily(), [](json& s) { s["id"] = 7; }), kNone},
      {"absent", with(daily(), [](json& s) { s.erase("id"); }), kNone},
  });
}

TEST(ReminderSchedule, SchedulesNeedAZoneRuleAndTitle) {
  // Each case breaks one required part, and any break removes the whole schedule. The zone name
  // must match in case. The title must still hold something once controls are removed and blanks
  // trimmed, and U+0085 counts as a control like the others.
  expect_keys({
      {"not an object", json::array({daily()}), kNone},
      {"no rule", with(daily(), [](json& s) { s.erase("rule"); }), kNone},
      {"rule not an object", with(daily(), [](json& s) { s["rule"] = "daily"; }), kNone},
      {"no kind", with(daily(), [](json& s) { s["rule"].erase("kind"); }), kNone},
      {"kind not a string", with(daily(), [](json& s) { s["rule"]["kind"] = 1; }), kNone},
      {"unknown kind", with(daily(), [](json& s) { s["rule"]["kind"] = "hourly"; }), kNone},
      {"no zone", with(daily(), [](json& s) { s.erase("tz"); }), kNone},
      {"zone in lower case", with(daily(), [](json& s) { s["tz"] = "utc"; }), kNone},
      {"unknown zone", with(daily(), [](json& s) { s["tz"] = "Mars/Olympus"; }), kNone},
      {"zone not a string", with(daily(), [](json& s) { s["tz"] = 0; }), kNone},
      {"zone Europe/Berlin", with(daily(), [](json& s) { s["tz"] = "Europe/Berlin"; }), kOne},
      {"no payload", with(daily(), [](json& s) { s.erase("payload"); }), kNone},
      {"payload not an object", with(daily(), [](json& s) { s["payload"] = "hi"; }), kNone},
      {"title of controls only",
       with(daily(), [](json& s) { s["payload"]["title"] = "\x01\x02\x7f\u0085"; }), kNone},
      {"title of blanks only", with(daily(), [](json& s) { s["payload"]["title"] = " \n\t "; }),
       kNone},
      {"title not a string", with(daily(), [](json& s) { s["payload"]["title"] = 5; }), kNone},
  });
}

TEST(ReminderSchedule, TextsAreCleanedAndBounded) {
  // slot_for expects exactly one slot. The title is cut at 120 characters, so three blanks and 200
  // letters become 120 characters and, after the trim, 117 letters.
  const auto slot_for = [](const std::function<void(json&)>& change) {
    const auto slots = expand_schedule(notes(), with(daily(), change));
    EXPECT_EQ(slots.size(), 1u);
    return slots.empty() ? ScheduleSlot{} : slots.front();
  };
  // The cut comes before the trim, so leading blanks use up part of the 120 characters.
  EXPECT_EQ(slot_for([](json& s) { s["payload"]["title"] = "   " + std::string(200, 'a'); }).title,
            std::string(117, 'a'));
  // Controls from both C0 and C1 are removed without leaving a gap, and the trailing newline is
  // trimmed. In the body, a newline survives but a tab is dropped. The body is cut at 500
  // characters, and an absent body reads as empty.
  EXPECT_EQ(slot_for([](json& s) { s["payload"]["title"] = "\x01Tea\x1b at\u0090 five\n"; }).title,
            "Tea at five");
  EXPECT_EQ(slot_for([](json& s) { s["payload"]["body"] = "line one\nline\ttwo"; }).body,
            "line one\nlinetwo");
  EXPECT_EQ(slot_for([](json& s) { s["payload"]["body"] = std::string(600, 'b'); }).body,
            std::string(500, 'b'));
  EXPECT_EQ(slot_for([](json&) {}).body, "");
  // The locale is cut to its first ten characters, and a non-string gives an empty locale.
  EXPECT_EQ(slot_for([](json& s) { s["payload"]["locale"] = "de-DE-x-very-long"; }).locale,
            "de-DE-x-ve");
  EXPECT_EQ(slot_for([](json& s) { s["payload"]["locale"] = 3; }).locale, "");

  const struct {
    json path;
    std::string kept;
  } paths[] = {
      {"/plants?tab=today#top", "/plants?tab=today#top"},
      {"//evil.example/", "/"},
      {"/a/../b", "/"},
      {"/with space", "/"},
      {"relative", "/"},
      {42, "/"},
  };
  // A string path starting with one slash is kept as given. A leading //, a .. segment, a space, a
  // relative path or a number each fall back to /, as does an absent path.
  for (const auto& p : paths) {
    EXPECT_EQ(slot_for([&](json& s) { s["payload"]["path"] = p.path; }).path, p.kept) << p.path;
  }
  EXPECT_EQ(slot_for([](json&) {}).path, "/");
}

TEST(ReminderSchedule, CleanTextCountsCharactersNotBytes) {
  const json text = "\u00e9\u00e9\u00e9\u00e9";
  // Four é of two bytes each are cut to three characters, six bytes. A null pointer or a
  // non-string gives empty text.
  EXPECT_EQ(clean_text(&text, 3), "\u00e9\u00e9\u00e9");
  EXPECT_EQ(clean_text(nullptr, 3), "");
  const json no_string = json::array();
  EXPECT_EQ(clean_text(&no_string, 3), "");
  // U+00A0 is white space and trimmed; it is not a control and counts.
  const json spaced = "\u00a0ab\u00a0";
  // The cut to three keeps the blank, a and b, and the trim then leaves ab.
  EXPECT_EQ(clean_text(&spaced, 3), "ab");
}

TEST(ReminderSchedule, TimesAreFiveBytesEach) {
  const auto times = [](json list) {
    return with(daily(), [&](json& s) { s["rule"]["times"] = std::move(list); });
  };
  json forty_eight = json::array();
  for (int i = 0; i < 48; ++i) forty_eight.push_back("08:00");
  json forty_nine = forty_eight;
  forty_nine.push_back("08:00");
  // A time is exactly five bytes, HH:MM, with hour 0 to 23 and minute 0 to 59. A plus sign may
  // fill the first place of either half, so +8 reads as 8, but a minus may not. One bad time, an
  // empty list or a non-list removes the whole schedule, and the list keeps its order and
  // duplicates.
  expect_keys({
      {"+8:00 reads as 08:00", times({"+8:00"}), kOne},
      {"08:+5 reads as 08:05", times({"08:+5"}), {"notes:s1#08:05"}},
      {"8:00 is four bytes", times({"08:00", "8:00"}), kNone},
      {"seconds", times({"08:00:00"}), kNone},
      {"hour 24", times({"24:00"}), kNone},
      {"minute 60", times({"08:60"}), kNone},
      {"no colon", times({"08.00"}), kNone},
      {"sign on both", times({"+8:+0"}), {"notes:s1#08:00"}},
      {"minus sign", times({"-8:00"}), kNone},
      {"not a string", times({800}), kNone},
      {"empty list", times(json::array()), kNone},
      {"not a list", times("08:00"), kNone},
      {"order and duplicates kept",
       times({"21:30", "07:05", "21:30"}),
       {"notes:s1#21:30", "notes:s1#07:05", "notes:s1#21:30"}},
  });
  // 48 times make 48 slots, and a 49th time removes the whole schedule.
  EXPECT_EQ(keys_for(times(forty_eight)).size(), 48u);
  EXPECT_EQ(keys_for(times(forty_nine)).size(), 0u);
}

json every_hours(json rule_extra) {
  // Defaults to every 5 hours from 08:00 to 20:00. update overwrites these with rule_extra, where
  // a null value replaces the key's value.
  json rule = {{"kind", "every_hours"}, {"everyHours", 5}, {"from", "08:00"}, {"to", "20:00"}};
  rule.update(rule_extra);
  return with(daily(), [&](json& s) { s["rule"] = rule; });
}

std::vector<std::string> times_of(const json& schedule) {
  std::vector<std::string> times;
  for (const auto& key : keys_for(schedule)) times.push_back(key.substr(key.find('#') + 1));
  return times;
}

TEST(ReminderSchedule, EveryHoursStepsThroughTheDay) {
  const struct {
    const char* what;
    json rule;
    std::vector<std::string> times;
  } cases[] = {
      {"08 to 20 every 5", json::object(), {"08:00", "13:00", "18:00"}},
      {"from equals to", {{"to", "08:00"}}, {"08:00"}},
      {"18 to 23 every 4, next would pass midnight",
       {{"from", "18:00"}, {"to", "23:00"}, {"everyHours", 4}},
       {"18:00", "22:00"}},
      {"every 24", {{"everyHours", 24}}, {"08:00"}},
      {"every 25", {{"everyHours", 25}}, {}},
      {"every 0", {{"everyHours", 0}}, {}},
      {"every 5.0", {{"everyHours", 5.0}}, {}},
      {"every \"5\"", {{"everyHours", "5"}}, {}},
      {"from later than to", {{"from", "21:00"}}, {}},
      {"no to", {{"to", nullptr}}, {}},
  };
  // Times start at from and step by everyHours while they stay within to on the same day: 8, 13
  // and 18, since 23 passes 20. From 18, every 4 stops at 22. The step must be an integer from 1
  // to 24. 5.0, a string, from after to, or a missing to give no slots.
  for (const auto& c : cases) EXPECT_EQ(times_of(every_hours(c.rule)), c.times) << c.what;

  // Hourly from 00:00 to 23:59 gives 24 times, the last being 23:00, since 24:00 would pass 23:59.
  const auto all_day =
      keys_for(every_hours({{"from", "00:00"}, {"to", "23:59"}, {"everyHours", 1}}));
  ASSERT_EQ(all_day.size(), 24u);
  EXPECT_EQ(all_day.front(), "notes:s1#00:00");
  EXPECT_EQ(all_day.back(), "notes:s1#23:00");
}

TEST(ReminderSchedule, EveryHoursDaysChooseTheRule) {
  const auto rule_of = [](json extra) {
    const auto slots = expand_schedule(notes(), every_hours(std::move(extra)));
    return slots.empty() ? std::optional<SlotRule>() : slots.front().rule;
  };
  // With every_hours, days absent or null make a DailyRule. A list of upper-case two-letter codes
  // makes a WeekdaysRule in the given order with duplicates kept, SU as 6 and MO as 0. An empty
  // list, a lower-case code or a non-list removes the schedule.
  EXPECT_EQ(rule_of(json::object()), SlotRule(DailyRule{}));
  EXPECT_EQ(rule_of({{"days", nullptr}}), SlotRule(DailyRule{}));
  EXPECT_EQ(rule_of({{"days", {"SU", "MO", "SU"}}}), SlotRule(WeekdaysRule{{6, 0, 6}}));
  EXPECT_EQ(rule_of({{"days", json::array()}}), std::nullopt);
  EXPECT_EQ(rule_of({{"days", {"mo"}}}), std::nullopt);
  EXPECT_EQ(rule_of({{"days", "MO"}}), std::nullopt);
}

TEST(ReminderSchedule, RuleKindsReadTheirKeys) {
  const auto rule = [](json r) {
    // times is added only when the case has none, so the daily case with null times keeps its
    // null.
    if (!r.contains("times")) r["times"] = {"08:00"};
    return with(daily(), [&](json& s) { s["rule"] = r; });
  };
  const auto rule_of = [&](json r) {
    const auto slots = expand_schedule(notes(), rule(std::move(r)));
    return slots.empty() ? std::optional<SlotRule>() : slots.front().rule;
  };
  const struct {
    const char* what;
    json rule;
    std::optional<SlotRule> made;
  } cases[] = {
      {"daily", {{"kind", "daily"}}, DailyRule{}},
      {"weekdays", {{"kind", "weekdays"}, {"days", {"FR", "MO"}}}, WeekdaysRule{{4, 0}}},
      {"weekdays without days", {{"kind", "weekdays"}}, std::nullopt},
      {"weekdays with empty days", {{"kind", "weekdays"}, {"days", json::array()}}, std::nullopt},
      {"weekdays with mo", {{"kind", "weekdays"}, {"days", {"mo"}}}, std::nullopt},
      {"weekdays with MO and mo", {{"kind", "weekdays"}, {"days", {"MO", "mo"}}}, std::nullopt},
      {"monthly 31", {{"kind", "monthly"}, {"day", 31}}, MonthlyRule{31}},
      {"monthly 0", {{"kind", "monthly"}, {"day", 0}}, std::nullopt},
      {"monthly 32", {{"kind", "monthly"}, {"day", 32}}, std::nullopt},
      {"monthly 5.0", {{"kind", "monthly"}, {"day", 5.0}}, std::nullopt},
      {"monthly -1", {{"kind", "monthly"}, {"day", -1}}, std::nullopt},
      {"yearly 31 February", {{"kind", "yearly"}, {"month", 2}, {"day", 31}}, YearlyRule{2, 31}},
      {"yearly month 13", {{"kind", "yearly"}, {"month", 13}, {"day", 1}}, std::nullopt},
      {"yearly without day", {{"kind", "yearly"}, {"month", 1}}, std::nullopt},
      {"every 366 days",
       {{"kind", "every_days"}, {"everyDays", 366}, {"anchor", "2025-01-31"}},
       EveryDaysRule{year(2025) / January / day(31), 366}},
      {"every 367 days",
       {{"kind", "every_days"}, {"everyDays", 367}, {"anchor", "2025-01-31"}},
       std::nullopt},
      {"every 2 days from 31 April",
       {{"kind", "every_days"}, {"everyDays", 2}, {"anchor", "2025-04-31"}},
       std::nullopt},
      {"daily without times", {{"kind", "daily"}, {"times", nullptr}}, std::nullopt},
  };
  // A monthly day must be an integer from 1 to 31. A yearly rule needs a month from 1 to 12 and a
  // day, and yearly 31 February is accepted. every_days takes up to 366 days from an anchor that
  // is a real date, so 31 April fails. weekdays needs a non-empty list of upper-case codes, with
  // no lower-case code among them.
  for (const auto& c : cases) EXPECT_EQ(rule_of(c.rule), c.made) << c.what;
}

TEST(ReminderSchedule, DatesBoundTheSlots) {
  const auto slot_with = [](json rule_extra, json schedule_extra = json::object()) {
    json schedule = daily();
    schedule["rule"].update(rule_extra);
    schedule.update(schedule_extra);
    const auto slots = expand_schedule(notes(), schedule);
    EXPECT_EQ(slots.size(), 1u) << schedule;
    return slots.empty() ? ScheduleSlot{} : slots.front();
  };
  const auto mar = [](unsigned d) { return year(2025) / March / day(d); };

  // Without dates, a slot starts at kEarliestDay and has no last day; an unreadable end date
  // likewise leaves no last day.
  EXPECT_EQ(slot_with(json::object()).first_day, kEarliestDay);
  EXPECT_EQ(slot_with(json::object()).last_day, std::nullopt);
  EXPECT_EQ(slot_with({{"startDate", "2025-03-05"}}).first_day, mar(5));
  // A start date that names no day is ignored, as if absent.
  EXPECT_EQ(slot_with({{"startDate", "2025-02-30"}}).first_day, kEarliestDay);
  EXPECT_EQ(slot_with({{"startDate", 20250305}}).first_day, kEarliestDay);
  EXPECT_EQ(slot_with({{"endDate", "2025-03-20"}}).last_day, mar(20));
  EXPECT_EQ(slot_with({{"endDate", "2025-03-20x"}}).last_day, std::nullopt);
  // No check ties the end to the start.
  EXPECT_EQ(slot_with({{"startDate", "2025-03-20"}, {"endDate", "2025-03-05"}}).last_day, mar(5));

  // The pause ends on the local day of its end in the schedule's zone, or the day after when
  // it ends during that day; the later of that day and the start date wins.
  const json berlin = {{"tz", "Europe/Berlin"}};
  const auto paused = [&](const char* until, json rule_extra = json::object()) {
    json extra = berlin;
    extra["pausedUntil"] = until;
    return slot_with(std::move(rule_extra), extra).first_day;
  };
  // In March Berlin is at +01, so 23:00 UTC on the 9th is local midnight of the 10th and the first
  // day is the 10th. Half a second later falls during the 10th and moves the first day to the
  // 11th.
  EXPECT_EQ(paused("2025-03-09T23:00:00Z"), mar(10));  // local midnight
  EXPECT_EQ(paused("2025-03-09T23:00:00.5Z"), mar(11));
  EXPECT_EQ(paused("2025-03-09T22:59:59Z"), mar(10));  // 23:59:59 on the 9th
  EXPECT_EQ(paused("2025-03-10T00:00:00+01:00"), mar(10));
  EXPECT_EQ(paused("2025-03-09T23:00:00Z", {{"startDate", "2025-03-01"}}), mar(10));
  EXPECT_EQ(paused("2025-03-09T23:00:00Z", {{"startDate", "2025-03-15"}}), mar(15));
  // A pause ending during the last day of year 9999 still moves the first day on, into year 10000.
  // A pause that does not parse is ignored.
  EXPECT_EQ(paused("9999-12-31T12:00:00Z"), year(10000) / January / day(1));
  EXPECT_EQ(paused("next tuesday"), kEarliestDay);

  // Zones whose rules changed after 2022 (checked against Python's zoneinfo): local midnight at
  // the current offset ends the pause that very day.
  const auto paused_in = [&](const char* zone, const char* until) {
    return slot_with(json::object(), {{"tz", zone}, {"pausedUntil", until}}).first_day;
  };
  const auto jul = [](unsigned d) { return year(2026) / July / day(d); };
  // 19:00 UTC at +05 is the midnight that starts the 2nd, so the first day is the 2nd. 01:00 UTC
  // at -01 is exactly midnight of the 1st, so the first day is the 1st. The other zones work the
  // same way at their offsets.
  EXPECT_EQ(paused_in("Asia/Almaty", "2026-07-01T19:00:00Z"), jul(2));          // +05:00
  EXPECT_EQ(paused_in("America/Nuuk", "2026-07-01T01:00:00Z"), jul(1));         // -01:00 in summer
  EXPECT_EQ(paused_in("America/Mexico_City", "2026-07-01T06:00:00Z"), jul(1));  // -06:00
  EXPECT_EQ(paused_in("Africa/Cairo", "2026-06-30T21:00:00Z"), jul(1));         // +03:00 in summer
  EXPECT_EQ(paused_in("America/Coyhaique", "2026-07-01T03:00:00Z"), jul(1));    // -03:00
}

TEST(ReminderSchedule, OnceMakesOneSlotAtItsMoment) {
  const auto once = [](const char* at, json extra = json::object()) {
    json schedule = with(daily(), [&](json& s) { s["rule"] = {{"kind", "once"}, {"at", at}}; });
    schedule.update(extra);
    return expand_schedule(notes(), schedule);
  };
  // A once rule takes a local date and time with no seconds. It makes one slot keyed without a
  // time, whose first day is that date and which has no last day.
  const auto made = once("2025-03-09T18:00");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].key, "notes:s1");
  EXPECT_EQ(made[0].rule, SlotRule(OnceRule{}));
  EXPECT_EQ(made[0].time_of_day, (TimeOfDay{18, 0}));
  EXPECT_EQ(made[0].first_day, year(2025) / March / day(9));
  EXPECT_EQ(made[0].last_day, std::nullopt);

  // A pause ending after local midnight of the once day, here 10:00 UTC, moves the first day past
  // that day and drops the slot. A pause ending exactly at midnight keeps it. Unreadable pauses
  // are ignored, and dates inside a once rule are not read.
  const struct {
    const char* what;
    const char* at;
    json extra;
    std::size_t slots;
  } cases[] = {
      {"seconds", "2025-03-09T07:30:00", {}, 0},
      {"lower-case t", "2025-03-09t18:00", {}, 0},
      {"no time", "2025-03-09", {}, 0},
      {"no such day", "2025-02-29T18:00", {}, 0},
      {"pause ends 10:00 that day",
       "2025-03-09T18:00",
       {{"pausedUntil", "2025-03-09T10:00:00Z"}},
       0},
      {"pause ends at midnight that day",
       "2025-03-09T18:00",
       {{"pausedUntil", "2025-03-09T00:00:00Z"}},
       1},
      {"pause unreadable", "2025-03-09T18:00", {{"pausedUntil", "2025-03-10"}}, 1},
      {"pause not a string", "2025-03-09T18:00", {{"pausedUntil", 1}}, 1},
      {"start and end dates are not read",
       "2025-03-09T18:00",
       {{"rule", {{"kind", "once"}, {"at", "2025-03-09T18:00"}, {"endDate", "2025-01-01"}}}},
       1},
  };
  for (const auto& c : cases) {
    // An empty brace in the table makes a null json, which is replaced by an empty object before
    // being merged.
    EXPECT_EQ(once(c.at, c.extra.is_null() ? json::object() : c.extra).size(), c.slots) << c.what;
  }
}

TEST(ReminderSchedule, SlotsCarryTheScheduleFields) {
  const json schedule = {
      {"id", "tea"},
      {"tz", "America/New_York"},
      {"late", true},
      {"payload", {{"title", "Tea"}, {"body", "Green"}, {"path", "/cups"}, {"locale", "en"}}},
      {"rule",
       {{"kind", "monthly"},
        {"day", 31},
        {"times", {"07:00", "19:30"}},
        {"startDate", "2025-01-01"},
        {"endDate", "2025-12-31"}}}};
  // Slots follow the order of times. Each copies the id, zone, late flag and payload fields,
  // together with the rule and both date bounds.
  const auto slots = expand_schedule(notes(), schedule);
  ASSERT_EQ(slots.size(), 2u);
  ScheduleSlot expected;
  expected.key = "notes:tea#19:30";
  expected.app = "notes";
  expected.title = "Tea";
  expected.body = "Green";
  expected.path = "/cups";
  expected.locale = "en";
  expected.rule = MonthlyRule{31};
  expected.time_of_day = TimeOfDay{19, 30};
  expected.first_day = year(2025) / January / day(1);
  expected.last_day = year(2025) / December / day(31);
  expected.zone = *ReminderZone::find("America/New_York");
  expected.late = true;
  EXPECT_EQ(slots[1], expected);
  EXPECT_EQ(slots[0].key, "notes:tea#07:00");

  // Only JSON true sets "late".
  for (const json& late : {json("true"), json(1), json(false), json(nullptr)}) {
    const auto other = expand_schedule(notes(), with(schedule, [&](json& s) { s["late"] = late; }));
    ASSERT_FALSE(other.empty());
    EXPECT_FALSE(other[0].late) << late;
  }
}

// An app list whose schedules make `slots` slots in all, 48 per schedule where possible.
std::vector<json> schedules_making(std::size_t slots, const std::string& prefix) {
  std::vector<json> list;
  // Times run in half-hour steps from 00:00, 48 per schedule, with ids prefix0, prefix1 and so on.
  // 1500 slots make 31 full schedules and one of 12.
  for (std::size_t made = 0, n = 0; made < slots; ++n) {
    json times = json::array();
    for (std::size_t t = 0; t < 48 && made < slots; ++t, ++made) {
      char hh_mm[6];
      std::snprintf(hh_mm, sizeof hh_mm, "%02zu:%02zu", t / 2, (t % 2) * 30);
      times.push_back(hh_mm);
    }
    list.push_back(
        with(daily(prefix + std::to_string(n)), [&](json& s) { s["rule"]["times"] = times; }));
  }
  return list;
}

TEST(SlotsFromApps, StopsAtTwoThousandSlotsAfterAWholeApp) {
  ReminderApps apps;
  apps["a"] = schedules_making(1500, "a");
  apps["b"] = schedules_making(700, "b");
  apps["c"] = schedules_making(10, "c");
  // a's 1500 slots come first. b fills the remaining 500 of its 700 in the order
  // next_schedule_slots gives them. c, reached after the 2000th slot, adds none.
  const auto slots = slots_from_apps(apps);
  ASSERT_EQ(slots.size(), 2000u);
  EXPECT_EQ(slots[1499].app, "a");
  EXPECT_EQ(slots[1500].app, "b");
  EXPECT_EQ(slots[1999], next_schedule_slots(*AppSlug::parse("b"), apps["b"])[499]);
  for (const auto& slot : slots) ASSERT_NE(slot.app, "c");
}

TEST(SlotsFromApps, ReadsOnlyTheFirstFourHundredValues) {
  std::vector<json> invalid(400, json("not a schedule"));
  auto late_valid = invalid;
  late_valid.push_back(daily());
  auto last_valid = invalid;
  last_valid[399] = daily();
  // Only an app's first 400 values are read: a valid schedule at index 400 makes nothing, while
  // one at index 399 makes its slot.
  EXPECT_TRUE(slots_from_apps({{"notes", late_valid}}).empty());
  EXPECT_EQ(keys_of(slots_from_apps({{"notes", last_valid}})), kOne);
}

TEST(SlotsFromApps, SkipsKeysThatAreNotSlugs) {
  ReminderApps apps;
  for (const char* key : {"Notes", "no_tes", "xn--notes", "-notes", "", "notes", "zeta"}) {
    apps[key] = {daily()};
  }
  // Keys that do not parse as an AppSlug are skipped whole; here only notes and zeta parse.
  const auto slots = slots_from_apps(apps);
  EXPECT_EQ(keys_of(slots), (Keys{"notes:s1#08:00", "zeta:s1#08:00"}));
}

TEST(SlotsFromApps, KeepsAppListAndTimeOrder) {
  ReminderApps apps;
  apps["b"] = {with(daily("x"),
                    [](json& s) {
                      s["rule"]["times"] = {"09:00", "07:00"};
                    }),
               daily("a")};
  apps["a"] = {daily("z")};
  // Apps come in map key order, a before b. Within an app, schedules come in list order and times
  // as listed, so 09:00 comes before 07:00.
  EXPECT_EQ(keys_of(slots_from_apps(apps)),
            (Keys{"a:z#08:00", "b:x#09:00", "b:x#07:00", "b:a#08:00"}));
}

// Zones of the program's table for which the system has no rules: Europe/Kyiv and Asia/Almaty
// stand for zone files a system lacks.
bool rules_except_kyiv_and_almaty(std::string_view name) {
  return name != "Europe/Kyiv" && name != "Asia/Almaty";
}

TEST(ZonesWithoutRules, NamesEachKnownZoneOfTheSchedulesThatLacksRulesOnce) {
  auto in_zone = [](const char* id, const char* zone) {
    return with(daily(id), [zone](json& s) { s["tz"] = zone; });
  };
  ReminderApps apps;
  apps["notes"] = {
      in_zone("a", "Europe/Kyiv"),   in_zone("b", "Europe/Kyiv"),  daily("c"),
      in_zone("d", "Europe/Berlin"), in_zone("e", "Mars/Olympus"), in_zone("f", "europe/kyiv"),
      json("not a schedule")};
  apps["tiles"] = {in_zone("a", "Asia/Almaty"), with(daily("b"), [](json& s) { s["tz"] = 5; })};
  apps["Not_A_Slug"] = {in_zone("a", "Asia/Almaty")};
  // Only zones of slots that would be made count. Mars/Olympus and the lower-case name are not
  // known zones, the number is no zone, and the app under Not_A_Slug is skipped. Kyiv, named
  // twice, appears once in the set.
  EXPECT_EQ(zones_without_rules(apps, rules_except_kyiv_and_almaty),
            (std::set<std::string>{"Asia/Almaty", "Europe/Kyiv"}));
  // Only what slots_from_apps reads counts: a zone past an app's first 400 values makes no slot
  // either way.
  std::vector<json> late(400, json("not a schedule"));
  late.push_back(in_zone("z", "Europe/Kyiv"));
  EXPECT_TRUE(zones_without_rules({{"notes", late}}, rules_except_kyiv_and_almaty).empty());
  // The real check finds rules for UTC and none for an unknown name.
  EXPECT_TRUE(system_has_zone_rules("UTC"));
  EXPECT_FALSE(system_has_zone_rules("Mars/Olympus"));
}

TEST(SlotTable, TheLaterOfEqualKeysStays) {
  const auto first = daily();
  const auto second = with(daily(), [](json& s) { s["payload"]["title"] = "Second"; });
  // slot_table keys slots by their key. The second s1 schedule replaces the first, and the map's
  // order puts s0 first.
  const auto table = slot_table(slots_from_apps({{"notes", {first, second, daily("s0")}}}));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.begin()->first, "notes:s0#08:00");
  EXPECT_EQ(table.at("notes:s1#08:00").title, "Second");
}

TEST(ReadAppSchedules, ChecksTheItemShape) {
  const struct {
    json item;
    std::optional<AppSchedules> read;
  } cases[] = {
      {{{"app", "notes"}, {"schedules", {1, "x"}}}, AppSchedules{"notes", {1, "x"}, false}},
      {{{"app", "notes"}, {"schedules", json::array()}, {"late", true}, {"other", 1}},
       AppSchedules{"notes", {}, true}},
      {{{"app", "Not A Slug"}, {"schedules", json::array()}},
       AppSchedules{"Not A Slug", {}, false}},
      {{{"app", "notes"}, {"schedules", json::array()}, {"late", nullptr}}, std::nullopt},
      {{{"app", "notes"}, {"schedules", json::array()}, {"late", "yes"}}, std::nullopt},
      {{{"app", "notes"}, {"schedules", json::object()}}, std::nullopt},
      {{{"app", "notes"}}, std::nullopt},
      {{{"schedules", json::array()}}, std::nullopt},
      {{{"app", 5}, {"schedules", json::array()}}, std::nullopt},
      {json::array({"notes", json::array()}), AppSchedules{"notes", {}, false}},
      {"notes", std::nullopt},
  };
  // An item needs a string app, not checked as a slug, and an array of schedules. late is optional
  // but must be a boolean, and other keys are ignored. A two-element array of app and schedules is
  // also read.
  for (const auto& c : cases) {
    const auto read = read_app_schedules(c.item);
    ASSERT_EQ(read.ok(), c.read.has_value()) << c.item;
    if (read) {
      EXPECT_EQ(*read, *c.read) << c.item;
    }
  }
}

TEST(ReadReminderApps, TakesAnObjectOfArraysOnly) {
  // The apps object needs an array as every value. One object value, a top-level array or null
  // fails the whole read, and the result comes ordered by key.
  const auto apps = read_reminder_apps(json{{"b", {1}}, {"a", json::array()}});
  ASSERT_TRUE(apps.ok());
  EXPECT_EQ(*apps, (ReminderApps{{"a", {}}, {"b", {1}}}));
  EXPECT_FALSE(read_reminder_apps(json{{"a", json::array()}, {"b", json::object()}}).ok());
  EXPECT_FALSE(read_reminder_apps(json::array()).ok());
  EXPECT_FALSE(read_reminder_apps(json(nullptr)).ok());
}

}  // namespace
}  // namespace corvella::core
