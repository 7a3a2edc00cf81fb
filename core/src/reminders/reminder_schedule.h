// Reminder schedules as the launcher hands them over, per app, and their expansion into slots:
// one slot per schedule and local time of day, which is all the reminder clock works on.
//
// The schedule objects come from the account service unchanged and are kept as given; reading
// one never fails a call. A schedule that breaks any rule simply makes no slots (and is read
// again after the next replace or restart), and a malformed optional key counts as absent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "apps/app_slug.h"
#include "base/result.h"
#include "reminders/reminder_time.h"

namespace corvella::core {

// At most this many schedule values of one app are read (and kept in the store).
inline constexpr std::size_t kMaxSchedulesPerApp = 400;
// The expansion stops once it holds this many slots.
inline constexpr std::size_t kMaxReminderSlots = 2000;
// Bounds of a schedule's texts.
inline constexpr std::size_t kMaxScheduleIdBytes = 64;
inline constexpr std::size_t kMaxTitleChars = 120;
inline constexpr std::size_t kMaxBodyChars = 500;
inline constexpr std::size_t kMaxLocaleChars = 10;
inline constexpr std::size_t kMaxTimesPerRule = 48;

// The schedule values of each app, by slug text in ascending byte order, kept as given.
using ReminderApps = std::map<std::string, std::vector<nlohmann::json>>;

// One item of the "apps" argument of reminders_replace.
struct AppSchedules {
  std::string app;                        // not yet checked as a slug
  std::vector<nlohmann::json> schedules;  // any JSON values, as given
  bool late = false;                      // announce missed occurrences afterwards

  bool operator==(const AppSchedules&) const = default;
};

// A local time of day; seconds are always zero.
struct TimeOfDay {
  std::uint8_t hour = 0;    // 0 to 23
  std::uint8_t minute = 0;  // 0 to 59

  auto operator<=>(const TimeOfDay&) const = default;
};

// How a slot repeats. The alternatives keep the order once, daily, weekdays, every_days,
// monthly, yearly.
struct OnceRule {
  bool operator==(const OnceRule&) const = default;
};
struct DailyRule {
  bool operator==(const DailyRule&) const = default;
};
struct WeekdaysRule {
  std::vector<std::uint8_t> days;  // Monday 0 to Sunday 6, in the given order
  bool operator==(const WeekdaysRule&) const = default;
};
struct EveryDaysRule {
  std::chrono::year_month_day anchor = kEarliestDay;
  std::uint32_t interval_days = 1;  // 1 to 366
  bool operator==(const EveryDaysRule&) const = default;
};
struct MonthlyRule {
  std::uint32_t day = 1;  // 1 to 31; fitted to shorter months when the slot fires
  bool operator==(const MonthlyRule&) const = default;
};
struct YearlyRule {
  std::uint32_t month = 1;  // 1 to 12
  std::uint32_t day = 1;    // 1 to 31, not checked against the month
  bool operator==(const YearlyRule&) const = default;
};
using SlotRule =
    std::variant<OnceRule, DailyRule, WeekdaysRule, EveryDaysRule, MonthlyRule, YearlyRule>;

// One schedule at one local time of day. Every slot owns copies of its texts.
struct ScheduleSlot {
  std::string key;     // slug ":" id, and for every rule but once "#" and the time as "%H:%M"
  std::string app;     // the app's slug
  std::string title;   // cleaned, 1 to 120 characters
  std::string body;    // cleaned, 0 to 500 characters
  std::string path;    // a checked in-app path, or "/"
  std::string locale;  // cleaned, 0 to 10 characters
  SlotRule rule;
  TimeOfDay time_of_day;
  // once: the day of the moment; otherwise the later of the start date and the pause end day,
  // or kEarliestDay when neither bounds it.
  std::chrono::year_month_day first_day = kEarliestDay;
  std::optional<std::chrono::year_month_day> last_day;  // the end date; never for once
  ReminderZone zone;
  bool late = false;  // a missed occurrence is announced afterwards

  bool operator==(const ScheduleSlot&) const = default;
};

// Slots by key in byte order, one per key.
using SlotTable = std::map<std::string, ScheduleSlot, std::less<>>;

// Reads one AppSchedules item: "app" (string) and "schedules" (array) are required, "late" is
// optional but must be a boolean when present (null is an error); other members are ignored.
// The error is a short reason text.
Result<AppSchedules, std::string> read_app_schedules(const nlohmann::json& value);

// Reads the "apps" member of the reminder store: an object whose every member is an array. The
// error is a short reason text.
Result<ReminderApps, std::string> read_reminder_apps(const nlohmann::json& value);

// The text with C0 controls (but line feed), DEL and C1 controls dropped, cut to max_chars
// characters and trimmed of Unicode white space; the trim comes after the cut. Empty when the
// value is absent (nullptr) or not a string.
std::string clean_text(const nlohmann::json* value, std::size_t max_chars);

// A time "HH:MM" of exactly five bytes; each part is two digits or "+" and one digit.
std::optional<TimeOfDay> parse_hh_mm(const nlohmann::json* value);

// The rule's "times": 1 to 48 valid times, in order, duplicates kept.
std::optional<std::vector<TimeOfDay>> parse_times(const nlohmann::json& rule);

// "MO" to "SU" (upper case) as Monday 0 to Sunday 6.
std::optional<std::uint8_t> parse_weekday_code(const nlohmann::json& value);

// An array of weekday codes, order and duplicates kept; the list may be empty (callers that
// need a day refuse an empty one).
std::optional<std::vector<std::uint8_t>> parse_weekdays(const nlohmann::json* value);

// A date string "YYYY-MM-DD" that names a day that exists.
std::optional<std::chrono::year_month_day> parse_rule_date(const nlohmann::json* value);

// The rule's "startDate" and "endDate"; one that is absent or not a date bounds nothing.
std::pair<std::optional<std::chrono::year_month_day>, std::optional<std::chrono::year_month_day>>
rule_date_range(const nlohmann::json& rule);

// The text before and after the first upper-case "T"; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split_date_time(
    std::optional<std::string_view> text);

// The key of a slot: slug ":" id, then "#HH:MM" unless the rule is once.
std::string slot_key(std::string_view app, std::string_view id, std::optional<TimeOfDay> time);

// The slots one schedule value makes for the app: none when it breaks a rule.
std::vector<ScheduleSlot> expand_schedule(const AppSlug& app, const nlohmann::json& value);

// The slots of one app's list: its first 400 values, in list order, each expanded in turn.
std::vector<ScheduleSlot> next_schedule_slots(const AppSlug& app,
                                              std::span<const nlohmann::json> values);

// The slots of all apps in slug order; apps whose key is not a slug are skipped. After each app
// the result is cut to 2000 slots and, once it holds that many, later apps are not read.
std::vector<ScheduleSlot> slots_from_apps(const ReminderApps& apps);

// Whether this system has rules for the zone name (ReminderZone::find).
bool system_has_zone_rules(std::string_view name);

// The zone names of the program's table that schedules of the apps ask for (the values
// slots_from_apps reads) and for which `has_rules` finds no rules: without a zone file a
// schedule makes no slot, so its reminders never fire. Each name once, in byte order.
std::set<std::string> zones_without_rules(
    const ReminderApps& apps, bool (*has_rules)(std::string_view) = system_has_zone_rules);

// The slots by key; of slots with equal keys the later one in the list is kept.
SlotTable slot_table(std::vector<ScheduleSlot> slots);

}  // namespace corvella::core
