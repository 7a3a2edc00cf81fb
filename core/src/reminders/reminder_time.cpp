/*
 * Converts between UTC instants, zone-local date-times and the fixed texts that reminders use.
 * ReminderZone wraps an Abseil time zone, found by a name that is first checked against
 * zone_names. offset_at and local_time_of go from a UTC instant to local time, and resolve goes
 * back the other way, reporting gaps and repeats. The RFC 3339 and calendar-date readers work by
 * hand over fixed byte positions and share the digits helper. The formatters write fixed-width
 * fields through append_two_digits.
 */
#include "reminders/reminder_time.h"

#include "base/ascii.h"
#include "reminders/zone_names.h"

namespace corvella::core {
namespace {

using namespace std::chrono;

// The Unix epoch as a local date-time: local_seconds count from it.
constexpr absl::CivilSecond kLocalEpoch(1970, 1, 1, 0, 0, 0);

// Keeps whole seconds only, matching sys_seconds.
sys_seconds to_sys(absl::Time instant) {
  return sys_seconds(seconds(absl::ToUnixSeconds(instant)));
}

// The value of a run of ASCII digits, or nothing when the run is empty or holds any other byte;
// callers pass at most four bytes, so the value stays small.
std::optional<unsigned> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// Writes a value from 0 to 99 as two digits with a leading zero, e.g. 7 as "07"; callers pass only
// months, days, hours, minutes and seconds.
void append_two_digits(std::string& out, long long value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

ReminderZone::ReminderZone() : name_("UTC") {}

ReminderZone::ReminderZone(std::string name, absl::TimeZone rules)
    : name_(std::move(name)), rules_(rules) {}

// The table check comes first, so a name the system has a file for but the table lacks never
// reaches the library; "UTC" is answered without reading any file.
std::optional<ReminderZone> ReminderZone::find(std::string_view name) {
  if (!is_zone_name(name)) return std::nullopt;
  if (name == "UTC") return ReminderZone();
  // The library reads each zone's file once a run and keeps what it read (a file it could not
  // read as well), so later lookups of the name cost a table search.
  absl::TimeZone rules;
  if (!absl::LoadTimeZone(absl::string_view(name.data(), name.size()), &rules)) {
    return std::nullopt;
  }
  return ReminderZone(std::string(name), rules);
}

// The library gives the offset as seconds east of UTC in force at that instant.
seconds ReminderZone::offset_at(sys_seconds instant) const {
  return seconds(rules_.At(absl::FromUnixSeconds(instant.time_since_epoch().count())).offset);
}

// Adds the offset in force at the instant: with an offset of +3600 s, 12:00 UTC gives 13:00 local.
local_seconds ReminderZone::local_time_of(sys_seconds instant) const {
  return local_seconds(instant.time_since_epoch() + offset_at(instant));
}

LocalInstants ReminderZone::resolve(local_seconds local) const {
  // Local seconds count from a local 1970-01-01 00:00:00, so adding them to kLocalEpoch gives the
  // civil time the library looks up.
  const auto found = rules_.At(kLocalEpoch + local.time_since_epoch().count());
  switch (found.kind) {
    case absl::TimeZone::TimeInfo::UNIQUE:
      // For a unique local time only `earlier` is filled.
      return LocalInstants{1, to_sys(found.pre), {}};
    case absl::TimeZone::TimeInfo::REPEATED:
      // Read with the offset before the clocks were set back: the earlier instant.
      return LocalInstants{2, to_sys(found.pre), to_sys(found.post)};
    case absl::TimeZone::TimeInfo::SKIPPED:
      break;
  }
  return {};  // in a gap
}

std::optional<std::chrono::year_month_day> parse_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(text.substr(0, 4));
  const auto m = digits(text.substr(5, 2));
  const auto d = digits(text.substr(8, 2));
  if (!y || !m || !d) return std::nullopt;
  // ok() rejects days that do not exist, such as 2023-02-29 or month 13, which the digit checks
  // alone let through.
  const year_month_day date{year(static_cast<int>(*y)), month(*m), day(*d)};
  if (!date.ok()) return std::nullopt;
  return date;
}

// Read by hand: the zone library's time parser accepts more than this one fixed grammar (a year
// of any width, white space before and after the text).
std::optional<Rfc3339Time> parse_rfc3339(std::string_view text) {
  // Date, separator and "HH:MM:SS" take the first 19 bytes.
  if (text.size() < 20) return std::nullopt;
  // The size check above makes every index up to 19 valid, so these fixed-position reads stay
  // inside the text.
  const auto date = parse_calendar_date(text.substr(0, 10));
  if (!date || (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto hour = digits(text.substr(11, 2));
  const auto minute = digits(text.substr(14, 2));
  const auto second = digits(text.substr(17, 2));
  // Second 60 is let through here; adding it below carries into the next minute, e.g. 23:59:60Z
  // reads as 00:00:00Z of the next day.
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(19);

  nanoseconds fraction{0};
  // The fraction is padded or cut to nine digits: ".5" gives length 2 and 500000000 ns, while
  // digits past the ninth are counted in length and dropped by remove_prefix.
  if (rest.starts_with('.')) {
    std::size_t length = 1;
    while (length < rest.size() && is_ascii_digit(rest[length])) ++length;
    if (length == 1) return std::nullopt;
    std::int64_t nanos = 0;
    for (std::size_t i = 1; i <= 9; ++i) {
      nanos = nanos * 10 + (i < length ? rest[i] - '0' : 0);
    }
    fraction = nanoseconds(nanos);
    rest.remove_prefix(length);
  }

  seconds offset{0};
  // After the fraction only "Z", "z" or a six-byte "+HH:MM" or "-HH:MM" may remain; any other rest
  // fails, which is what forbids trailing text.
  if (rest == "Z" || rest == "z") {
    // UTC.
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    const auto offset_hour = digits(rest.substr(1, 2));
    const auto offset_minute = digits(rest.substr(4, 2));
    if (!offset_hour || !offset_minute || *offset_hour > 23 || *offset_minute > 59) {
      return std::nullopt;
    }
    offset = hours(*offset_hour) + minutes(*offset_minute);
    if (rest[0] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }

  // The date-time is first read as if it were UTC, then the offset is taken off: "08:30:00+01:00"
  // gives 08:30 minus one hour, 07:30 UTC.
  const sys_seconds local_as_utc =
      sys_days(*date) + hours(*hour) + minutes(*minute) + seconds(*second);
  return Rfc3339Time{local_as_utc - offset, fraction};
}

std::string format_rfc3339_seconds(UtcInstant instant) {
  // Flooring rather than truncating keeps instants before the epoch on the right second and day.
  const sys_seconds whole = floor<seconds>(instant);
  const sys_days day = floor<days>(whole);
  const year_month_day date(day);
  const hh_mm_ss time(whole - day);
  std::string out;
  out.reserve(20);
  const int y = static_cast<int>(date.year());
  // The year is written digit by digit, so years 0 to 9999 always take four bytes, e.g. 987 as
  // "0987".
  out += std::to_string(y / 1000) + std::to_string(y / 100 % 10) + std::to_string(y / 10 % 10) +
         std::to_string(y % 10);
  out.push_back('-');
  append_two_digits(out, static_cast<unsigned>(date.month()));
  out.push_back('-');
  append_two_digits(out, static_cast<unsigned>(date.day()));
  out.push_back('T');
  append_two_digits(out, time.hours().count());
  out.push_back(':');
  append_two_digits(out, time.minutes().count());
  out.push_back(':');
  append_two_digits(out, time.seconds().count());
  out.push_back('Z');
  return out;
}

std::string format_hh_mm(local_seconds local) {
  // Subtracting the start of the day leaves the time of day, so hh_mm_ss never sees a value of a
  // day or more.
  const hh_mm_ss time(local - floor<days>(local));
  std::string out;
  out.reserve(5);
  append_two_digits(out, time.hours().count());
  out.push_back(':');
  append_two_digits(out, time.minutes().count());
  return out;
}

}  // namespace corvella::core
