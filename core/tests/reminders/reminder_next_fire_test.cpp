/*
 * Checks next_fire_after, which returns the first occurrence of a ScheduleSlot strictly after an
 * instant, along with days_in_month, earliest_next_fire over a SlotTable, make_due_notice and
 * sort_notices. The helpers build slots with a fixed key, app and title in a named zone. Answers
 * are compared as RFC 3339 text in whole seconds, so a missing answer compares as nullopt. The
 * cases cover month ends, clock changes, zone-local days, first and last days, how far ahead an
 * answer is found, every-N-day anchors and zones whose rules changed.
 */
#include "reminders/reminder_next_fire.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvella::core {
namespace {

using namespace std::chrono;

// Adds the parsed fraction to the whole seconds. Text that does not parse fails the test and gives
// a default instant, so the case still runs.
UtcInstant at(std::string_view text) {
  const auto parsed = parse_rfc3339(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? UtcInstant(parsed->seconds) + parsed->fraction : UtcInstant{};
}

std::optional<std::string> text_of(std::optional<UtcInstant> instant) {
  if (!instant) return std::nullopt;
  return format_rfc3339_seconds(*instant);
}

year_month_day date(int y, unsigned m, unsigned d) { return year(y) / month(m) / day(d); }

// The zone name must be one ReminderZone::find knows, since its result is dereferenced.
ScheduleSlot slot(SlotRule rule, TimeOfDay time, std::string_view zone = "UTC") {
  ScheduleSlot s;
  s.key = "notes:s1";
  s.app = "notes";
  s.title = "Title";
  s.rule = std::move(rule);
  s.time_of_day = time;
  s.zone = *ReminderZone::find(zone);
  return s;
}

ScheduleSlot once(year_month_day day, TimeOfDay time, std::string_view zone = "UTC") {
  auto s = slot(OnceRule{}, time, zone);
  s.first_day = day;
  return s;
}

ScheduleSlot bounded(ScheduleSlot s, year_month_day first, std::optional<year_month_day> last) {
  s.first_day = first;
  s.last_day = last;
  return s;
}

struct Case {
  const char* what;
  ScheduleSlot slot;
  const char* after;
  std::optional<std::string> fire;
};

void expect_fires(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(next_fire_after(c.slot, at(c.after))), c.fire) << c.what;
  }
}

TEST(NextFire, MonthEndsAndLeapDays) {
  const TimeOfDay nine{9, 0};
  // A monthly or yearly day past the month's end is moved to that month's last day. 31 gives the
  // 30th in April and the 28th or 29th in February. Yearly 31 February, asked after February,
  // waits for the next year's 28th.
  expect_fires({
      {"monthly 31 in April", slot(MonthlyRule{31}, nine), "2025-04-01T00:00:00Z",
       "2025-04-30T09:00:00Z"},
      {"monthly 31 in common February", slot(MonthlyRule{31}, nine), "2023-02-01T00:00:00Z",
       "2023-02-28T09:00:00Z"},
      {"monthly 31 in leap February", slot(MonthlyRule{31}, nine), "2024-02-01T00:00:00Z",
       "2024-02-29T09:00:00Z"},
      {"monthly 31 in March", slot(MonthlyRule{31}, nine), "2024-03-01T00:00:00Z",
       "2024-03-31T09:00:00Z"},
      {"monthly 30 after the 30th of January", slot(MonthlyRule{30}, nine), "2023-01-30T09:00:00Z",
       "2023-02-28T09:00:00Z"},
      {"yearly 29 February in a common year", slot(YearlyRule{2, 29}, nine), "2025-01-01T00:00:00Z",
       "2025-02-28T09:00:00Z"},
      {"yearly 29 February in a leap year", slot(YearlyRule{2, 29}, nine), "2028-01-01T00:00:00Z",
       "2028-02-29T09:00:00Z"},
      {"yearly 31 February", slot(YearlyRule{2, 31}, nine), "2025-03-01T00:00:00Z",
       "2026-02-28T09:00:00Z"},
      {"yearly 31 April fitted to the 30th", slot(YearlyRule{4, 31}, nine), "2025-01-01T00:00:00Z",
       "2025-04-30T09:00:00Z"},
  });
}

TEST(NextFire, ClocksSetForwardOrBack) {
  const TimeOfDay half_two{2, 30};
  const TimeOfDay half_one{1, 30};
  // Berlin is at +01 in winter and +02 in summer. In the gap, 02:30 read at +01 is 01:30 UTC, and
  // the day after, 02:30 at +02 is 00:30 UTC. In the overlap, the first 02:30, at +02, is 00:30
  // UTC, and the next day's, at +01, is 01:30 UTC. New York works the same way at -05 and -04. A
  // once slot asked at 01:00 UTC, after the first 02:30, gets nothing, because the second 02:30 is
  // not an occurrence.
  expect_fires({
      // 02:30 does not exist on that night; it is read with the offset of three hours before.
      {"Berlin spring gap", slot(DailyRule{}, half_two, "Europe/Berlin"), "2025-03-29T12:00:00Z",
       "2025-03-30T01:30:00Z"},
      {"Berlin day after the gap", slot(DailyRule{}, half_two, "Europe/Berlin"),
       "2025-03-30T01:30:00Z", "2025-03-31T00:30:00Z"},
      {"New York spring gap", slot(DailyRule{}, half_two, "America/New_York"),
       "2025-03-08T12:00:00Z", "2025-03-09T07:30:00Z"},
      {"New York day after the gap", slot(DailyRule{}, half_two, "America/New_York"),
       "2025-03-09T07:30:00Z", "2025-03-10T06:30:00Z"},
      // 02:30 happens twice; only the first counts.
      {"Berlin autumn overlap", slot(DailyRule{}, half_two, "Europe/Berlin"),
       "2025-10-25T12:00:00Z", "2025-10-26T00:30:00Z"},
      {"Berlin overlap fires once", slot(DailyRule{}, half_two, "Europe/Berlin"),
       "2025-10-26T00:30:00Z", "2025-10-27T01:30:00Z"},
      {"New York autumn overlap", slot(DailyRule{}, half_one, "America/New_York"),
       "2025-11-01T12:00:00Z", "2025-11-02T05:30:00Z"},
      {"New York overlap fires once", slot(DailyRule{}, half_one, "America/New_York"),
       "2025-11-02T05:30:00Z", "2025-11-03T06:30:00Z"},
      {"once in the gap", once(date(2025, 3, 30), half_two, "Europe/Berlin"),
       "2025-03-01T00:00:00Z", "2025-03-30T01:30:00Z"},
      {"once in the overlap, asked between the two",
       once(date(2025, 10, 26), half_two, "Europe/Berlin"), "2025-10-26T01:00:00Z", std::nullopt},
  });
}

TEST(NextFire, LocalDaysAreTheZonesDays) {
  const TimeOfDay eight_pm{20, 0};
  // Weekday numbers run from 0 for Monday to 6 for Sunday, and the order of the list does not
  // matter: 6 and 5 still give Saturday first. Asked exactly at Monday's occurrence, the answer is
  // a week later.
  expect_fires({
      // Monday 20:00 in New York is Tuesday 00:00 in UTC.
      {"weekdays Monday in New York", slot(WeekdaysRule{{0}}, eight_pm, "America/New_York"),
       "2025-06-02T23:30:00Z", "2025-06-03T00:00:00Z"},
      {"weekdays Monday in New York, after it",
       slot(WeekdaysRule{{0}}, eight_pm, "America/New_York"), "2025-06-03T00:00:00Z",
       "2025-06-10T00:00:00Z"},
      {"weekdays Saturday and Sunday", slot(WeekdaysRule{{6, 5}}, TimeOfDay{9, 0}),
       "2025-06-02T00:00:00Z", "2025-06-07T09:00:00Z"},
      // 00:30 in Berlin on 1 July is 22:30 UTC the day before.
      {"once in Berlin before the UTC day",
       once(date(2025, 7, 1), TimeOfDay{0, 30}, "Europe/Berlin"), "2025-06-30T22:00:00Z",
       "2025-06-30T22:30:00Z"},
  });
}

TEST(NextFire, AnswersStrictlyLaterOccurrencesWithinTheirBounds) {
  const TimeOfDay nine{9, 0};
  // Occurrences are strictly later: asking at one gives the next, while asking a nanosecond before
  // gives it. A once slot 400 days ahead is still found and one 401 days ahead is not, and a daily
  // slot whose first day is much further off gets nothing. first_day and last_day are both
  // inclusive.
  expect_fires({
      {"equal to an occurrence", slot(DailyRule{}, nine), "2025-01-01T09:00:00Z",
       "2025-01-02T09:00:00Z"},
      {"just before an occurrence", slot(DailyRule{}, nine), "2025-01-01T08:59:59.999999999Z",
       "2025-01-01T09:00:00Z"},
      {"once passed", once(date(2025, 1, 1), nine), "2025-01-01T09:00:00Z", std::nullopt},
      {"once 400 days on", once(date(2026, 2, 5), nine), "2025-01-01T12:00:00Z",
       "2026-02-05T09:00:00Z"},
      {"once 401 days on", once(date(2026, 2, 6), nine), "2025-01-01T12:00:00Z", std::nullopt},
      {"daily whose last day passed",
       bounded(slot(DailyRule{}, nine), kEarliestDay, date(2024, 12, 31)), "2025-01-01T00:00:00Z",
       std::nullopt},
      {"daily on its last day", bounded(slot(DailyRule{}, nine), kEarliestDay, date(2025, 1, 1)),
       "2025-01-01T00:00:00Z", "2025-01-01T09:00:00Z"},
      {"daily after its last occurrence",
       bounded(slot(DailyRule{}, nine), kEarliestDay, date(2025, 1, 1)), "2025-01-01T09:00:00Z",
       std::nullopt},
      {"daily not before its first day",
       bounded(slot(DailyRule{}, nine), date(2025, 7, 1), std::nullopt), "2025-01-01T00:00:00Z",
       "2025-07-01T09:00:00Z"},
      {"daily starting beyond the scan",
       bounded(slot(DailyRule{}, nine), date(2027, 1, 1), std::nullopt), "2025-01-01T00:00:00Z",
       std::nullopt},
  });
}

TEST(NextFire, EveryDaysCountsFromItsAnchor) {
  const TimeOfDay nine{9, 0};
  const auto every = [&](unsigned interval, year_month_day anchor) {
    return slot(EveryDaysRule{anchor, interval}, nine);
  };
  // An every-N-day slot fires only on days a multiple of N from the anchor, and never before the
  // anchor, even when first_day lies earlier. A leap year has 366 days, so one step of 366 from
  // its 1 January lands on the next 1 January, and asking at 10:00 skips the anchor's own 09:00.
  // Interval 0 never fires.
  expect_fires({
      {"anchor in the future", every(2, date(2025, 6, 10)), "2025-06-01T00:00:00Z",
       "2025-06-10T09:00:00Z"},
      {"anchor in the future, early first day",
       bounded(every(2, date(2025, 6, 10)), date(2025, 1, 1), std::nullopt), "2025-06-01T00:00:00Z",
       "2025-06-10T09:00:00Z"},
      {"the step after the anchor", every(2, date(2025, 6, 10)), "2025-06-10T09:00:00Z",
       "2025-06-12T09:00:00Z"},
      {"anchor long past", every(7, date(2020, 1, 1)), "2025-01-01T00:00:00Z",
       "2025-01-01T09:00:00Z"},  // 1827 days on: a multiple of 7
      {"every 366 days", every(366, date(2024, 1, 1)), "2024-01-01T10:00:00Z",
       "2025-01-01T09:00:00Z"},
      {"interval 0 never fires", every(0, date(2025, 1, 1)), "2025-01-01T00:00:00Z", std::nullopt},
  });
}

TEST(DaysInMonth, FollowsTheCalendar) {
  const struct {
    std::int32_t year;
    unsigned month;
    unsigned days;
  } cases[] = {
      {2024, 2, 29}, {2023, 2, 28},  {2023, 12, 31}, {2023, 4, 30},  {1900, 2, 28},
      {2000, 2, 29}, {2023, 13, 28}, {2023, 0, 28},  {40000, 1, 28},
  };
  // Months outside 1 to 12 give 28, as does January of year 40000. The leap rules hold: February
  // 1900 has 28 days and February 2000 has 29.
  for (const auto& c : cases) {
    EXPECT_EQ(days_in_month(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
}

TEST(EarliestNextFire, TakesTheSmallestAnswer) {
  EXPECT_EQ(earliest_next_fire(SlotTable{}, at("2025-01-01T00:00:00Z")), std::nullopt);

  SlotTable slots;
  auto ended = once(date(2024, 1, 1), TimeOfDay{9, 0});
  ended.key = "a:ended";
  auto later = slot(DailyRule{}, TimeOfDay{18, 0});
  later.key = "b:later";
  auto sooner = slot(DailyRule{}, TimeOfDay{7, 0}, "Europe/Berlin");
  sooner.key = "c:sooner";
  for (auto* s : {&ended, &later, &sooner}) slots.emplace(s->key, *s);
  // 07:00 in Berlin in winter, at +01, is 06:00 UTC, which beats the daily 18:00 UTC. The once
  // slot that has passed adds nothing, and on its own it gives no answer.
  EXPECT_EQ(text_of(earliest_next_fire(slots, at("2025-01-01T00:00:00Z"))), "2025-01-01T06:00:00Z");
  EXPECT_EQ(earliest_next_fire(SlotTable{{"a:ended", ended}}, at("2025-01-01T00:00:00Z")),
            std::nullopt);
}

TEST(DueNotice, CopiesTheSlotAndLabelsMissedOnes) {
  auto s = slot(DailyRule{}, TimeOfDay{19, 5}, "Europe/Berlin");
  s.body = "Body";
  s.path = "/today";
  s.locale = "de";
  const UtcInstant fire = at("2025-07-01T17:05:00Z");
  const auto due = make_due_notice(s, fire, false);
  // The slot's key, app, title, body, path and locale are copied, and label stays empty when the
  // occurrence was not missed.
  EXPECT_EQ(due,
            (DueNotice{"notes:s1", "notes", "Title", "Body", "/today", "de", std::nullopt, fire}));
  // A missed notice is labelled with the local hours and minutes of its fire time. 17:05 UTC is
  // 19:05 in Berlin summer at +02 and 18:05 in winter at +01, and the 59.9 seconds are dropped
  // rather than rounded.
  EXPECT_EQ(make_due_notice(s, fire, true).label, "19:05");
  EXPECT_EQ(make_due_notice(s, at("2025-01-01T17:05:59.9Z"), true).label, "18:05");
}

// Zones whose rules changed after 2022: a daily 09:00 reminder fires at 09:00 of the rules now
// in force. Expected instants checked against Python's zoneinfo over the system's zone files.
TEST(NextFire, FollowsZoneRulesThatChangedAfter2022) {
  const struct {
    const char* zone;
    const char* after;
    const char* fire;
  } cases[] = {
      {"America/Mexico_City", "2026-07-01T00:00:00Z", "2026-07-01T15:00:00Z"},  // no DST since 2022
      {"America/Chihuahua", "2026-07-01T00:00:00Z", "2026-07-01T15:00:00Z"},
      {"America/Ojinaga", "2026-07-01T00:00:00Z", "2026-07-01T14:00:00Z"},
      {"America/Ciudad_Juarez", "2026-01-15T00:00:00Z", "2026-01-15T16:00:00Z"},  // new in 2022g
      {"America/Ciudad_Juarez", "2026-07-01T00:00:00Z", "2026-07-01T15:00:00Z"},
      {"Africa/Cairo", "2026-07-01T00:00:00Z", "2026-07-01T06:00:00Z"},  // DST again since 2023
      {"Africa/Cairo", "2026-01-15T00:00:00Z", "2026-01-15T07:00:00Z"},
      {"Asia/Almaty", "2026-07-01T00:00:00Z", "2026-07-01T04:00:00Z"},  // +05 since 2024
      {"Asia/Qostanay", "2026-01-15T00:00:00Z", "2026-01-15T04:00:00Z"},
      {"America/Nuuk", "2026-01-15T00:00:00Z", "2026-01-15T11:00:00Z"},  // -02 since 2023
      {"America/Nuuk", "2026-07-01T00:00:00Z", "2026-07-01T10:00:00Z"},
      {"America/Scoresbysund", "2026-01-15T00:00:00Z", "2026-01-15T11:00:00Z"},
      {"America/Asuncion", "2026-07-01T00:00:00Z", "2026-07-01T12:00:00Z"},  // -03 all year
      {"America/Asuncion", "2026-01-15T00:00:00Z", "2026-01-15T12:00:00Z"},
      {"Pacific/Fiji", "2026-01-14T00:00:00Z", "2026-01-14T21:00:00Z"},  // no DST since 2022
      {"Asia/Gaza", "2026-07-01T00:00:00Z", "2026-07-01T06:00:00Z"},
      {"America/Coyhaique", "2026-07-01T00:00:00Z", "2026-07-01T12:00:00Z"},  // new in 2025b
      {"Antarctica/Vostok", "2026-07-01T00:00:00Z", "2026-07-01T04:00:00Z"},
  };
  for (const auto& c : cases) {
    // ASSERT ends the test on a zone the table lacks, before slot dereferences the lookup.
    ASSERT_TRUE(ReminderZone::find(c.zone)) << c.zone;
    EXPECT_EQ(text_of(next_fire_after(slot(DailyRule{}, TimeOfDay{9, 0}, c.zone), at(c.after))),
              c.fire)
        << c.zone << " after " << c.after;
    // The label of the same occurrence, had it been missed, reads the slot's own time.
    EXPECT_EQ(make_due_notice(slot(DailyRule{}, TimeOfDay{9, 0}, c.zone), at(c.fire), true).label,
              "09:00")
        << c.zone;
  }
}

TEST(DueNotice, SortsByFireThenKeyBytesStably) {
  const auto notice = [](std::string key, const char* fire, std::string title) {
    DueNotice n;
    n.key = std::move(key);
    n.title = std::move(title);
    n.fire = at(fire);
    return n;
  };
  std::vector<DueNotice> notices = {
      notice("b:x#08:00", "2025-01-01T08:00:00Z", "1"),
      notice("a:x#08:00", "2025-01-01T08:00:00.000000001Z", "2"),
      notice("a:x#08:00", "2025-01-01T08:00:00Z", "3"),
      notice("a:x", "2025-01-01T08:00:00Z", "4"),
      notice("B:x", "2025-01-01T08:00:00Z", "5"),
      notice("a:x#08:00", "2025-01-01T08:00:00Z", "6"),
      notice("z:x", "2024-12-31T23:59:59Z", "7"),
  };
  // Notices sort by fire time, then by key bytes, and equals keep their input order. 7 comes first
  // by time. At 08:00 come B:x (an upper-case byte sorts low), a:x (a prefix sorts first), the two
  // a:x#08:00 as given (3 then 6), and b:x#08:00. 2 comes last, one nanosecond later.
  sort_notices(notices);
  std::string titles;
  for (const auto& n : notices) titles += n.title;
  EXPECT_EQ(titles, "7543612");

  std::vector<PendingMissed> missed;
  for (const auto& n :
       {notice("b", "2025-01-01T08:00:00Z", "1"), notice("a", "2025-01-01T09:00:00Z", "2"),
        notice("a", "2025-01-01T08:00:00Z", "3")}) {
    missed.push_back(PendingMissed{n, slot(DailyRule{}, TimeOfDay{8, 0})});
  }
  // The same order applies to PendingMissed through its notice: 3 and 1 share 08:00 and split by
  // key, and 2 at 09:00 follows.
  sort_notices(missed);
  EXPECT_EQ(missed[0].notice.title + missed[1].notice.title + missed[2].notice.title, "312");
}

}  // namespace
}  // namespace corvella::core
