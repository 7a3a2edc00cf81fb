#include "reminders/reminder_time.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <map>
#include <mutex>

namespace corvella::core {
namespace {

using namespace std::chrono;

// Names the zone library answers to that are not (or no longer) names of the IANA database:
// the three-letter abbreviations kept for another platform's sake, the removed "SystemV" zones
// and two removed links. A schedule naming one of them is as wrong as one naming no zone.
constexpr std::array<std::string_view, 27> kForeignNames = {
    "ACT",           "AET",
    "AGT",           "ART",
    "AST",           "BET",
    "BST",           "CAT",
    "CNT",           "CST",
    "CTT",           "EAT",
    "ECT",           "IET",
    "IST",           "JST",
    "MIT",           "NET",
    "NST",           "PLT",
    "PNT",           "PRT",
    "PST",           "SST",
    "VST",           "Canada/East-Saskatchewan",
    "US/Pacific-New"};

bool is_foreign_name(std::string_view name) {
  if (name.starts_with("SystemV/")) return true;
  for (const auto foreign : kForeignNames) {
    if (name == foreign) return true;
  }
  return false;
}

std::shared_ptr<const icu::BasicTimeZone> load_rules(std::string_view name) {
  if (name.empty() || is_foreign_name(name)) return nullptr;
  const auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), name.size()));
  // A system id is one of the database's zone or link names, matched with its letter case;
  // custom offsets ("GMT+05:00") and the unknown zone are not.
  icu::UnicodeString canonical;
  UBool is_system_id = false;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(id, canonical, is_system_id, status);
  if (U_FAILURE(status) || !is_system_id) return nullptr;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
  auto* rules = dynamic_cast<icu::BasicTimeZone*>(zone.get());
  if (rules == nullptr) return nullptr;
  zone.release();
  return std::shared_ptr<const icu::BasicTimeZone>(rules);
}

// Zones are looked up once per name: a schedule list names the same few zones over and over,
// and loading a zone reads the library's resource data.
std::shared_ptr<const icu::BasicTimeZone> cached_rules(std::string_view name) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const icu::BasicTimeZone>, std::less<>> known;
  std::lock_guard guard(lock);
  if (auto found = known.find(name); found != known.end()) return found->second;
  auto rules = load_rules(name);
  // Only real zones are kept, so the table holds at most one entry per database name.
  if (rules) known.emplace(std::string(name), rules);
  return rules;
}

UDate to_udate(sys_seconds instant) {
  return static_cast<UDate>(instant.time_since_epoch().count()) * 1000.0;
}

UDate to_udate(local_seconds local) {
  return static_cast<UDate>(local.time_since_epoch().count()) * 1000.0;
}

seconds offset_of(std::int32_t raw_ms, std::int32_t dst_ms) {
  return floor<seconds>(milliseconds(static_cast<std::int64_t>(raw_ms) + dst_ms));
}

std::optional<unsigned> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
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
  // Built once: default slots are made often and need no lookup each time.
  static const ReminderZone utc(std::string("UTC"), cached_rules("UTC"));
  *this = utc;
}

ReminderZone::ReminderZone(std::string name, std::shared_ptr<const icu::BasicTimeZone> rules)
    : name_(std::move(name)), rules_(std::move(rules)) {}

std::optional<ReminderZone> ReminderZone::find(std::string_view name) {
  auto rules = cached_rules(name);
  if (!rules) return std::nullopt;
  return ReminderZone(std::string(name), std::move(rules));
}

seconds ReminderZone::offset_at(sys_seconds instant) const {
  std::int32_t raw = 0;
  std::int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  rules_->getOffset(to_udate(instant), /*local=*/false, raw, dst, status);
  if (U_FAILURE(status)) return seconds(0);
  return offset_of(raw, dst);
}

local_seconds ReminderZone::local_time_of(sys_seconds instant) const {
  return local_seconds(instant.time_since_epoch() + offset_at(instant));
}

LocalInstants ReminderZone::resolve(local_seconds local) const {
  // The library reads a local time with the offset before or after a nearby transition; each
  // reading is a true instant of that local time only when the zone has that offset there. In
  // a gap neither reading holds, where the clocks are set back both do.
  LocalInstants found;
  for (const auto option : {UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER}) {
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    rules_->getOffsetFromLocal(to_udate(local), option, option, raw, dst, status);
    if (U_FAILURE(status)) continue;
    const seconds offset = offset_of(raw, dst);
    const sys_seconds instant(local.time_since_epoch() - offset);
    if (offset_at(instant) != offset) continue;
    if (found.count == 0) {
      found.earlier = instant;
      found.count = 1;
    } else if (instant != found.earlier) {
      found.later = instant;
      if (found.later < found.earlier) std::swap(found.earlier, found.later);
      found.count = 2;
    }
  }
  return found;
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
    while (length < rest.size() && rest[length] >= '0' && rest[length] <= '9') ++length;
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
