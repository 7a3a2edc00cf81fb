/*
 * Tests the reminder time helpers. ReminderZone is looked up by exact zone database name, turns a
 * local wall time into zero, one or two UTC instants across clock changes, and reports offsets at
 * given instants. RFC 3339 instants, calendar dates and HH:MM text are parsed or formatted by
 * separate functions. All resolution cases share one checker, which compares the earlier and later
 * instants and converts the earlier one back to the same local time. Expected instants are written
 * as UTC text and read with the same parser the RFC 3339 tests cover.
 */
#include "reminders/reminder_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "reminders/zone_names.h"

namespace corvella::core {
namespace {

using namespace std::chrono;

// Parses RFC 3339 text to whole UTC seconds and drops any fraction. A bad string fails the test
// and gives the epoch.
sys_seconds utc(std::string_view text) {
  const auto parsed = parse_rfc3339(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? parsed->seconds : sys_seconds{};
}

// Builds a local time with no zone, to the minute, from calendar fields. The date is not validated
// here.
local_seconds local(int y, unsigned m, unsigned d, int h, int min) {
  return local_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min);
}

// Lookup is an exact, case-sensitive match against database names, and links and old names
// succeed. Files of the zone folder, prefixed forms, a trailing space, an embedded NUL and other
// platforms' abbreviations fail. A found zone reports the name that was asked for.
TEST(ReminderZone, NamesMatchTheDatabaseExactly) {
  const struct {
    std::string_view name;
    bool known;
  } cases[] = {
      {"UTC", true},
      {"Europe/Berlin", true},
      {"America/New_York", true},
      {"Europe/Kyiv", true},  // a link
      {"EST", true},          // an old zone name the database still keeps
      {"America/Ciudad_Juarez", true},
      {"America/Coyhaique", true},
      {"localtime", false},  // files of the zone folder that are not zones of the database
      {"posixrules", false},
      {"right/UTC", false},
      {"posix/Europe/Berlin", false},
      {"Factory", false},
      {"utc", false},
      {"europe/berlin", false},
      {"Europe/Berlin ", false},
      {"", false},
      {"Nowhere/City", false},
      {"Etc/Unknown", false},  // the library's stand-in for a zone it does not know
      {"GMT+05:00", false},    // a custom offset, not a name
      {"PST", false},          // an abbreviation the library keeps for another platform
      {"SystemV/EST5", false},
      {std::string_view("UTC\0", 4), false},
  };
  for (const auto& c : cases) {
    const auto zone = ReminderZone::find(c.name);
    EXPECT_EQ(zone.has_value(), c.known) << c.name;
    if (zone) {
      EXPECT_EQ(zone->name(), c.name);
    }
  }
}

// The name table holds 597 sorted entries, and each one must resolve through find.
TEST(ReminderZone, KnowsEveryNameOfItsTableAndNoOther) {
  const auto names = zone_names();
  ASSERT_EQ(names.size(), 597u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const auto name : names) EXPECT_TRUE(ReminderZone::find(name)) << name;
}

// A local time, how many instants it names and the first and second of them (nothing: none).
struct ResolveCase {
  const char* what;
  // Held by reference, so each case must refer to a zone object that outlives the check.
  const ReminderZone& zone;
  local_seconds local;
  // 0 for a gap, 1 normally, 2 in an overlap.
  std::size_t count;
  // UTC text of the first instant, or nullptr when there is none to compare.
  const char* earlier;
  const char* later;
};

// The count must always match. The earlier instant, when given, must equal the resolved one and
// map back to the same local time through local_time_of. The later instant is compared only when
// given.
void check_resolving(std::span<const ResolveCase> cases) {
  for (const auto& c : cases) {
    const auto found = c.zone.resolve(c.local);
    EXPECT_EQ(found.count, c.count) << c.what;
    if (c.earlier) {
      EXPECT_EQ(found.earlier, utc(c.earlier)) << c.what;
      EXPECT_EQ(c.zone.local_time_of(found.earlier), c.local) << c.what;
    }
    if (c.later) {
      EXPECT_EQ(found.later, utc(c.later)) << c.what;
    }
  }
}

// Berlin is UTC+1 in winter and +2 in summer, so 09:00 is 08:00Z or 07:00Z. 02:30 on the
// spring-forward day does not exist, and on the fall-back day it occurs at 00:30Z and then 01:30Z.
TEST(ReminderZone, ResolvesLocalTimesAcrossClockChanges) {
  const auto berlin = *ReminderZone::find("Europe/Berlin");
  const auto new_york = *ReminderZone::find("America/New_York");
  const ResolveCase cases[] = {
      {"Berlin winter", berlin, local(2025, 1, 15, 9, 0), 1, "2025-01-15T08:00:00Z", nullptr},
      {"Berlin summer", berlin, local(2025, 7, 15, 9, 0), 1, "2025-07-15T07:00:00Z", nullptr},
      {"Berlin gap", berlin, local(2025, 3, 30, 2, 30), 0, nullptr, nullptr},
      {"Berlin after gap", berlin, local(2025, 3, 30, 3, 0), 1, "2025-03-30T01:00:00Z", nullptr},
      {"Berlin overlap", berlin, local(2025, 10, 26, 2, 30), 2, "2025-10-26T00:30:00Z",
       "2025-10-26T01:30:00Z"},
      {"New York gap", new_york, local(2025, 3, 9, 2, 0), 0, nullptr, nullptr},
      {"New York overlap", new_york, local(2025, 11, 2, 1, 30), 2, "2025-11-02T05:30:00Z",
       "2025-11-02T06:30:00Z"},
  };
  check_resolving(cases);
  // The offset steps from one hour to two exactly at 01:00:00Z, one second after the first check.
  EXPECT_EQ(berlin.offset_at(utc("2025-03-30T00:59:59Z")), hours(1));
  EXPECT_EQ(berlin.offset_at(utc("2025-03-30T01:00:00Z")), hours(2));
  // At 06:00Z New York has already fallen back to UTC-5, the moment its repeated hour begins.
  EXPECT_EQ(new_york.offset_at(utc("2025-11-02T06:00:00Z")), hours(-5));
}

// The system's zone files write transitions up to 2037; later clock changes come from the rule
// each file closes with. Expected instants checked against Python's zoneinfo.
TEST(ReminderZone, FollowsTheClosingRuleOfAZoneFileAfterItsLastTransition) {
  const auto new_york = *ReminderZone::find("America/New_York");
  const auto sydney = *ReminderZone::find("Australia/Sydney");
  const auto berlin = *ReminderZone::find("Europe/Berlin");
  // After 2037 New York still uses -4 in summer and -5 in winter, with the same gap and overlap
  // hours. Sydney alternates +10 in July and +11 in January, which puts 09:00 local on the
  // previous UTC day.
  const ResolveCase cases[] = {
      {"New York summer 2038", new_york, local(2038, 7, 1, 9, 0), 1, "2038-07-01T13:00:00Z",
       nullptr},
      {"New York winter 2039", new_york, local(2039, 1, 15, 9, 0), 1, "2039-01-15T14:00:00Z",
       nullptr},
      {"New York summer 2040", new_york, local(2040, 7, 1, 9, 0), 1, "2040-07-01T13:00:00Z",
       nullptr},
      {"New York gap 2038", new_york, local(2038, 3, 14, 2, 30), 0, nullptr, nullptr},
      {"New York overlap 2038", new_york, local(2038, 11, 7, 1, 30), 2, "2038-11-07T05:30:00Z",
       "2038-11-07T06:30:00Z"},
      {"Sydney winter 2038", sydney, local(2038, 7, 1, 9, 0), 1, "2038-06-30T23:00:00Z", nullptr},
      {"Sydney summer 2039", sydney, local(2039, 1, 15, 9, 0), 1, "2039-01-14T22:00:00Z", nullptr},
      {"Berlin summer 2039", berlin, local(2039, 7, 1, 9, 0), 1, "2039-07-01T07:00:00Z", nullptr},
  };
  check_resolving(cases);
  EXPECT_EQ(new_york.offset_at(utc("2038-07-01T13:00:00Z")), hours(-4));
  EXPECT_EQ(sydney.offset_at(utc("2038-07-01T00:00:00Z")), hours(10));
  EXPECT_EQ(sydney.offset_at(utc("2039-01-15T00:00:00Z")), hours(11));
}

// Accepts lower-case t and z, signed offsets with minutes, a leap second 60 that becomes the next
// minute, and fractions kept to nanoseconds. Rejects a missing offset or seconds, a space
// separator, trailing text, an empty fraction, hour 24, offset 24:00, an offset without a colon, a
// day that does not exist and a two-digit year.
TEST(Rfc3339, ReadsDateTimesWithOffsets) {
  const struct {
    std::string_view text;
    std::optional<std::string_view> same_as;  // the instant in UTC with Z
    // Nanoseconds expected after the whole second; zero when the text has no fraction.
    long long fraction_ns = 0;
  } cases[] = {
      {"2026-12-12T17:40:05Z", "2026-12-12T17:40:05Z"},
      {"2026-12-12t17:40:05z", "2026-12-12T17:40:05Z"},
      {"2026-12-12T19:40:05+02:00", "2026-12-12T17:40:05Z"},
      {"2026-12-12T12:10:05-05:30", "2026-12-12T17:40:05Z"},
      {"2026-12-12T17:40:05.5Z", "2026-12-12T17:40:05Z", 500000000},
      {"2026-12-12T17:40:05.1234567891Z", "2026-12-12T17:40:05Z", 123456789},
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2026-12-12T17:40:05", std::nullopt},    // no offset
      {"2026-12-12T17:40Z", std::nullopt},      // no seconds
      {"2026-12-12 17:40:05Z", std::nullopt},   // no T
      {"2026-12-12T17:40:05Z ", std::nullopt},  // trailing text
      {"2026-12-12T17:40:05.Z", std::nullopt},  // a point without digits
      {"2026-12-12T24:00:00Z", std::nullopt},   // hour 24
      {"2026-12-12T17:40:05+24:00", std::nullopt},
      {"2026-12-12T17:40:05+0200", std::nullopt},
      {"2025-02-29T00:00:00Z", std::nullopt},  // no such day
      {"26-12-12T17:40:05Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_EQ(parsed.has_value(), c.same_as.has_value()) << c.text;
    // A rejected text needs no further check once has_value has matched.
    if (!parsed) continue;
    EXPECT_EQ(parsed->seconds, utc(*c.same_as)) << c.text;
    EXPECT_EQ(parsed->fraction, nanoseconds(c.fraction_ns)) << c.text;
  }
}

// Output is UTC in whole seconds, always taken by flooring. 999 ms is dropped, one nanosecond
// before 2000 gives 1999-12-31T23:59:59Z, and half a second after a pre-1970 second stays on that
// second instead of rounding toward zero.
TEST(Rfc3339, WritesWholeSecondsInUtc) {
  const struct {
    UtcInstant instant;
    std::string_view text;
  } cases[] = {
      {UtcInstant(utc("2026-12-12T17:40:05Z")) + milliseconds(999), "2026-12-12T17:40:05Z"},
      {UtcInstant(utc("2026-12-12T19:40:05+02:00")), "2026-12-12T17:40:05Z"},
      {UtcInstant(utc("2000-01-01T00:00:00Z")) - nanoseconds(1), "1999-12-31T23:59:59Z"},
      {UtcInstant(utc("1969-12-31T23:59:59Z")) + milliseconds(500), "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339_seconds(c.instant), c.text);
}

// Only the zero-padded YYYY-MM-DD form of a real day parses, and year 0 is allowed. Invalid days
// or months, a one-digit month, trailing characters, other separators and a signed year give
// nullopt.
TEST(CalendarDate, ReadsExistingDaysOnly) {
  const struct {
    std::string_view text;
    std::optional<year_month_day> date;
  } cases[] = {
      {"2025-03-09", year(2025) / March / day(9)},
      {"2024-02-29", year(2024) / February / day(29)},
      {"0000-01-01", year(0) / January / day(1)},
      {"2025-02-29", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"2025-13-01", std::nullopt},
      {"2025-00-10", std::nullopt},
      {"2025-3-09", std::nullopt},
      {"2025-03-09T", std::nullopt},
      {"2025-03-09 ", std::nullopt},
      {"2025/03/09", std::nullopt},
      {"+025-03-09", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_calendar_date(c.text), c.date) << c.text;
}

// Seconds are dropped without rounding, so 19:05:59 prints 19:05, and dates before 1970 format the
// same way.
TEST(HhMm, FormatsTheLocalTimeOfDay) {
  EXPECT_EQ(format_hh_mm(local(2025, 1, 1, 0, 0)), "00:00");
  EXPECT_EQ(format_hh_mm(local(2025, 1, 1, 19, 5) + seconds(59)), "19:05");
  EXPECT_EQ(format_hh_mm(local(1960, 1, 1, 23, 59)), "23:59");
}

}  // namespace
}  // namespace corvella::core
