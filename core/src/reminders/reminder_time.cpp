#include "reminders/reminder_time.h"

#include <date/tz.h>

#include <exception>

#include "base/ascii.h"
#include "reminders/zone_names.h"

namespace corvella::core {
namespace {

using namespace std::chrono;

// The system's rules for a name of the table; none when the system has no such zone or no zone
// files at all. The date library reports both by throwing, which stops here.
const date::time_zone* system_rules(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

date::sys_seconds to_date(sys_seconds instant) {
  return date::sys_seconds(instant.time_since_epoch());
}

date::local_seconds to_date(local_seconds local) {
  return date::local_seconds(local.time_since_epoch());
}

std::optional<unsigned> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

void append_two_digits(std::string& out, long long value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

ReminderZone::ReminderZone() {
  // Built once: default slots are made often and need no lookup each time. Without the system's
  // zone files "UTC" still means UTC.
  static const ReminderZone utc(std::string("UTC"), system_rules("UTC"));
  *this = utc;
}

ReminderZone::ReminderZone(std::string name, const date::time_zone* rules)
    : name_(std::move(name)), rules_(rules) {}

std::optional<ReminderZone> ReminderZone::find(std::string_view name) {
  if (!is_zone_name(name)) return std::nullopt;
  if (name == "UTC") return ReminderZone();
  const date::time_zone* rules = system_rules(name);
  if (rules == nullptr) return std::nullopt;
  return ReminderZone(std::string(name), rules);
}

seconds ReminderZone::offset_at(sys_seconds instant) const {
  if (rules_ == nullptr) return seconds(0);
  try {
    return rules_->get_info(to_date(instant)).offset;
  } catch (const std::exception&) {
    return seconds(0);
  }
}

local_seconds ReminderZone::local_time_of(sys_seconds instant) const {
  return local_seconds(instant.time_since_epoch() + offset_at(instant));
}

LocalInstants ReminderZone::resolve(local_seconds local) const {
  const auto instant_with = [local](seconds offset) {
    return sys_seconds(local.time_since_epoch() - offset);
  };
  if (rules_ == nullptr) return LocalInstants{1, instant_with(seconds(0)), {}};
  date::local_info info;
  try {
    info = rules_->get_info(to_date(local));
  } catch (const std::exception&) {
    return {};
  }
  switch (info.result) {
    case date::local_info::unique:
      return LocalInstants{1, instant_with(info.first.offset), {}};
    case date::local_info::ambiguous:
      return LocalInstants{2, instant_with(info.first.offset), instant_with(info.second.offset)};
    default:
      return {};  // in a gap
  }
}

std::optional<std::chrono::year_month_day> parse_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(text.substr(0, 4));
  const auto m = digits(text.substr(5, 2));
  const auto d = digits(text.substr(8, 2));
  if (!y || !m || !d) return std::nullopt;
  const year_month_day date{year(static_cast<int>(*y)), month(*m), day(*d)};
  if (!date.ok()) return std::nullopt;
  return date;
}

// Read by hand: the zone library's date formats are pattern- and locale-driven and accept more
// than this one fixed grammar (lenient fields, localized digits), and they keep milliseconds only.
std::optional<Rfc3339Time> parse_rfc3339(std::string_view text) {
  // Date, separator and "HH:MM:SS" take the first 19 bytes.
  if (text.size() < 20) return std::nullopt;
  const auto date = parse_calendar_date(text.substr(0, 10));
  if (!date || (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto hour = digits(text.substr(11, 2));
  const auto minute = digits(text.substr(14, 2));
  const auto second = digits(text.substr(17, 2));
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(19);

  nanoseconds fraction{0};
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

  const sys_seconds local_as_utc =
      sys_days(*date) + hours(*hour) + minutes(*minute) + seconds(*second);
  return Rfc3339Time{local_as_utc - offset, fraction};
}

std::string format_rfc3339_seconds(UtcInstant instant) {
  const sys_seconds whole = floor<seconds>(instant);
  const sys_days day = floor<days>(whole);
  const year_month_day date(day);
  const hh_mm_ss time(whole - day);
  std::string out;
  out.reserve(20);
  const int y = static_cast<int>(date.year());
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
  const hh_mm_ss time(local - floor<days>(local));
  std::string out;
  out.reserve(5);
  append_two_digits(out, time.hours().count());
  out.push_back(':');
  append_two_digits(out, time.minutes().count());
  return out;
}

}  // namespace corvella::core
