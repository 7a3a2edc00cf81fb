// Time as reminders see it: UTC instants, the IANA time zone a reminder lives in, calendar
// dates, and the RFC 3339 and "%H:%M" texts the reminder store and labels use.
//
// Zone rules come from the system's zone files (the folder TZDIR names, else the system's zone
// folder), read by Abseil's time-zone library: daylight saving rules change every year somewhere,
// and the distribution keeps those files current, while rules built into a library are as old as
// the library's release. A zone file lists its transitions up to some year (few or none in zic's
// "slim" form) and closes with a rule for every later instant; the library follows that rule, so
// a zone keeps its clock changes past the last written transition. Which names a schedule may use
// is fixed by the program's own table (zone_names.h).
#pragma once

#include <absl/time/time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

// A UTC instant with nanoseconds (the clock's own precision).
using UtcInstant = std::chrono::sys_time<std::chrono::nanoseconds>;

// The instants a local date-time names in one zone: none in a gap where the clocks jump
// forward, two where they are set back over it (earlier first), else one.
struct LocalInstants {
  std::size_t count = 0;
  std::chrono::sys_seconds earlier{};
  std::chrono::sys_seconds later{};
};

// A zone or link name of the IANA time-zone database with its rules. The rules live as long as
// the process and are never changed once read, so a zone may be copied and used from any thread.
class ReminderZone {
 public:
  // "UTC".
  ReminderZone();

  // The zone of that exact name (letter case included) when the name is in the program's table and
  // the system has rules for it (a readable zone file; "UTC" needs none). Files of the zone folder
  // that are not zones of the database ("localtime", "posixrules", "right/...") and custom
  // offsets such as "GMT+05:00" are not zone names here.
  static std::optional<ReminderZone> find(std::string_view name);

  const std::string& name() const { return name_; }

  // The UTC offset (standard plus daylight) in force at the instant.
  std::chrono::seconds offset_at(std::chrono::sys_seconds instant) const;

  // The local date-time of the instant in this zone.
  std::chrono::local_seconds local_time_of(std::chrono::sys_seconds instant) const;

  // The instants that the local date-time names.
  LocalInstants resolve(std::chrono::local_seconds local) const;

  bool operator==(const ReminderZone& other) const { return name_ == other.name_; }

 private:
  ReminderZone(std::string name, absl::TimeZone rules);

  std::string name_;
  absl::TimeZone rules_;  // UTC unless a zone file was read
};

// An RFC 3339 date-time. Whole seconds and the fraction are kept apart so that any four-digit
// year can be held, far beyond what a nanosecond count reaches.
struct Rfc3339Time {
  std::chrono::sys_seconds seconds{};
  std::chrono::nanoseconds fraction{};  // 0 to 999999999

  auto operator<=>(const Rfc3339Time&) const = default;
};

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)". The separator T and the zone Z may
// also be lower case; fraction digits beyond the ninth are cut off; second 60 (a leap second)
// reads as the start of the next minute. Nothing else may follow.
std::optional<Rfc3339Time> parse_rfc3339(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC; the fraction of a second is cut off, not rounded.
std::string format_rfc3339_seconds(UtcInstant instant);

// Reads "YYYY-MM-DD" (four, two and two digits) naming a day that exists; nothing may follow.
std::optional<std::chrono::year_month_day> parse_calendar_date(std::string_view text);

// "HH:MM" of the local time of day (two-digit hour and minute, 24-hour clock).
std::string format_hh_mm(std::chrono::local_seconds local);

// The earliest date a year_month_day holds: a day bound that bounds nothing.
inline constexpr std::chrono::year_month_day kEarliestDay{
    std::chrono::year::min(), std::chrono::January, std::chrono::day{1}};

}  // namespace corvella::core
