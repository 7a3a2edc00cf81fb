/*
 * Turns schedule JSON values into ScheduleSlot records and reads the launcher's and store's app
 * lists. `expand_into` validates one schedule value step by step. The first failed check returns
 * without touching the output. Otherwise it appends one slot per time of day.
 * `next_schedule_slots` and `slots_from_apps` apply the per-app and overall caps around it.
 * `slot_table` indexes the result by key. The small readers below (`clean_text`, `parse_hh_mm`,
 * `parse_times`, weekday and date parsers) each return empty or nullopt on bad input instead of
 * failing.
 */
#include "reminders/reminder_schedule.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/json_strict.h"
#include "base/text_rules.h"
#include "links/text_checks.h"
#include "reminders/zone_names.h"

namespace corvella::core {
namespace {

using nlohmann::json;
using std::chrono::year_month_day;

// Returns a pointer into `object`, valid only while `object` lives; nullptr for a non-object or a
// missing member.
const json* member_of(const json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const json::object_t&>();
  const auto found = members.find(name);
  return found == members.end() ? nullptr : &found->second;
}

// The view points into the JSON string and must not outlive the value.
std::optional<std::string_view> string_of(const json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const json::string_t&>());
}

// An absent or non-boolean value gives false whatever `expected` is.
bool is_json_bool(const json* value, bool expected) {
  return value != nullptr && value->is_boolean() && value->get<bool>() == expected;
}

// A whole number within [least, most], written without fraction or exponent.
std::optional<std::uint32_t> bounded_u32(const json* value, std::uint32_t least,
                                         std::uint32_t most) {
  if (value == nullptr) return std::nullopt;
  const auto number = read_u32(*value);
  if (!number || *number < least || *number > most) return std::nullopt;
  return *number;
}

// One part of a time: two digits, or "+" and one digit.
std::optional<unsigned> time_part(std::string_view part) {
  // Expects exactly two bytes, as `read_hh_mm` passes: "07" and "+7" both give 7, "7+" gives
  // nothing.
  if (part[0] == '+' && is_ascii_digit(part[1])) return static_cast<unsigned>(part[1] - '0');
  if (is_ascii_digit(part[0]) && is_ascii_digit(part[1])) {
    return static_cast<unsigned>((part[0] - '0') * 10 + (part[1] - '0'));
  }
  return std::nullopt;
}

std::optional<TimeOfDay> read_hh_mm(std::string_view text) {
  // Length and colon are checked first so both substrings are two bytes; e.g. "+9:05" reads as
  // 09:05, "24:00" is refused.
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  const auto hour = time_part(text.substr(0, 2));
  const auto minute = time_part(text.substr(3, 2));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return TimeOfDay{static_cast<std::uint8_t>(*hour), static_cast<std::uint8_t>(*minute)};
}

// What every slot of one schedule object shares.
struct ScheduleCommon {
  // `app` and `id` borrow from `expand_into`'s arguments, so a ScheduleCommon must not outlive
  // that call.
  const AppSlug& app;
  std::string_view id;
  std::string title;
  std::string body;
  std::string path;
  std::string locale;
  ReminderZone zone;
  bool late = false;
};

ScheduleSlot make_slot(const ScheduleCommon& common, std::optional<TimeOfDay> key_time,
                       TimeOfDay time_of_day, year_month_day first_day,
                       std::optional<year_month_day> last_day, SlotRule rule) {
  ScheduleSlot slot;
  // A missing `key_time` (the once rule) leaves the key without "#HH:MM".
  slot.key = slot_key(common.app.view(), common.id, key_time);
  slot.app = common.app.text();
  slot.title = common.title;
  slot.body = common.body;
  slot.path = common.path;
  slot.locale = common.locale;
  slot.rule = std::move(rule);
  slot.time_of_day = time_of_day;
  slot.first_day = first_day;
  slot.last_day = last_day;
  slot.zone = common.zone;
  slot.late = common.late;
  return slot;
}

// The day on which a pause ends, in the schedule's zone: the local date of the end, or the day
// after it when the pause ends during that day.
std::optional<year_month_day> pause_end_day(const json* paused_until, const ReminderZone& zone) {
  const auto text = string_of(paused_until);
  if (!text) return std::nullopt;
  const auto until = parse_rfc3339(*text);
  if (!until) return std::nullopt;
  const auto local = zone.local_time_of(until->seconds);
  auto day = std::chrono::floor<std::chrono::days>(local);
  // A pause ending exactly at local midnight frees that day; ending at 08:15, or at 00:00 plus any
  // fraction, frees only the next day.
  if (local != day || until->fraction.count() != 0) day += std::chrono::days(1);
  return year_month_day(day);
}

// The times of an every_hours rule: "from", then every step while it stays within the day and
// no later than "to". A "from" later than "to" makes no time, as in the launcher's own reading
// of the rule, so the shell never fires a reminder the launcher does not list.
std::vector<TimeOfDay> hourly_times(TimeOfDay from, TimeOfDay to, std::uint32_t every_hours) {
  std::vector<TimeOfDay> times;
  // Example: from 08:00 to 20:00 every 5 hours gives 08:00, 13:00, 18:00, since 23:00 is past
  // "to"; every 24 hours gives "from" alone.
  if (from > to) return times;
  const auto minutes_of = [](TimeOfDay t) { return t.hour * 60u + t.minute; };
  unsigned now = minutes_of(from);
  const unsigned last = minutes_of(to);
  times.push_back(from);
  while (true) {
    const unsigned next = now + every_hours * 60u;
    if (next >= 24u * 60u || next > last || next <= now) break;
    now = next;
    times.push_back(
        TimeOfDay{static_cast<std::uint8_t>(now / 60), static_cast<std::uint8_t>(now % 60)});
  }
  return times;
}

void expand_into(const AppSlug& app, const json& value, std::vector<ScheduleSlot>& out) {
  // Every check below returns before anything is pushed, so a schedule adds either all its slots
  // or none.
  if (!value.is_object()) return;
  const auto id = string_of(member_of(value, "id"));
  if (!id || id->empty() || id->size() > kMaxScheduleIdBytes) return;
  const json* rule = member_of(value, "rule");
  if (rule == nullptr) return;

  // Only an explicit false stops a schedule, and only an explicit true holds it.
  if (is_json_bool(member_of(value, "active"), false)) return;
  if (is_json_bool(member_of(value, "held"), true)) return;

  const auto zone_name = string_of(member_of(value, "tz"));
  if (!zone_name) return;
  auto zone = ReminderZone::find(*zone_name);
  if (!zone) return;

  // The local empty object lives until return, so `payload` may point at it; a missing title then
  // cleans to empty and stops the schedule.
  const json empty_payload = json::object();
  const json* payload = member_of(value, "payload");
  if (payload == nullptr || !payload->is_object()) payload = &empty_payload;

  ScheduleCommon common{app,
                        *id,
                        clean_text(member_of(*payload, "title"), kMaxTitleChars),
                        clean_text(member_of(*payload, "body"), kMaxBodyChars),
                        "/",
                        clean_text(member_of(*payload, "locale"), kMaxLocaleChars),
                        std::move(*zone),
                        false};
  if (common.title.empty()) return;
  // The path stays "/" when absent, not a string, or refused by `check_in_app_path`.
  if (const auto path = string_of(member_of(*payload, "path"))) {
    if (auto checked = check_in_app_path(*path)) common.path = std::move(*checked);
  }
  common.late = is_json_bool(member_of(value, "late"), true);

  // Read before the rule kind so both the once branch and the repeating rules honour the pause.
  const auto pause_end = pause_end_day(member_of(value, "pausedUntil"), common.zone);

  const auto kind = string_of(member_of(*rule, "kind"));
  if (!kind) return;

  if (*kind == "once") {
    const auto parts = split_date_time(string_of(member_of(*rule, "at")));
    if (!parts) return;
    const auto date = parse_calendar_date(parts->first);
    const auto time = read_hh_mm(parts->second);
    if (!date || !time) return;
    // A once date on the pause end day itself is kept; only earlier dates are dropped.
    if (pause_end && *date < *pause_end) return;
    out.push_back(make_slot(common, std::nullopt, *time, *date, std::nullopt, OnceRule{}));
    return;
  }

  SlotRule slot_rule;
  std::vector<TimeOfDay> times;
  if (*kind == "every_hours") {
    const auto every = bounded_u32(member_of(*rule, "everyHours"), 1, 24);
    const auto from = parse_hh_mm(member_of(*rule, "from"));
    const auto to = parse_hh_mm(member_of(*rule, "to"));
    if (!every || !from || !to) return;
    // A null "days" counts as absent and means every day; any other non-array value refuses the
    // schedule.
    if (const json* days = member_of(*rule, "days"); days && !days->is_null()) {
      auto codes = parse_weekdays(days);
      if (!codes || codes->empty()) return;
      slot_rule = WeekdaysRule{std::move(*codes)};
    } else {
      slot_rule = DailyRule{};
    }
    times = hourly_times(*from, *to, *every);
  } else {
    // Every kind but every_hours needs a valid "times" list, so an unknown kind with bad times
    // also ends here.
    auto listed = parse_times(*rule);
    if (!listed) return;
    times = std::move(*listed);
    if (*kind == "daily") {
      slot_rule = DailyRule{};
    } else if (*kind == "weekdays") {
      auto codes = parse_weekdays(member_of(*rule, "days"));
      if (!codes || codes->empty()) return;
      slot_rule = WeekdaysRule{std::move(*codes)};
    } else if (*kind == "monthly") {
      const auto day = bounded_u32(member_of(*rule, "day"), 1, 31);
      if (!day) return;
      slot_rule = MonthlyRule{*day};
    } else if (*kind == "yearly") {
      const auto month = bounded_u32(member_of(*rule, "month"), 1, 12);
      const auto day = bounded_u32(member_of(*rule, "day"), 1, 31);
      if (!month || !day) return;
      slot_rule = YearlyRule{*month, *day};
    } else if (*kind == "every_days") {
      const auto every = bounded_u32(member_of(*rule, "everyDays"), 1, 366);
      const auto anchor = parse_rule_date(member_of(*rule, "anchor"));
      if (!every || !anchor) return;
      slot_rule = EveryDaysRule{*anchor, *every};
    } else {
      return;
    }
  }

  // A malformed start or end date bounds nothing rather than refusing the schedule.
  const auto [start, end] = rule_date_range(*rule);
  year_month_day first_day = kEarliestDay;
  if (start) first_day = *start;
  // The first day is the later of the start date and the pause end day.
  if (pause_end && *pause_end > first_day) first_day = *pause_end;
  // Duplicate times give slots with equal keys; `slot_table` later keeps only the last of them.
  for (const TimeOfDay time : times) {
    out.push_back(make_slot(common, time, time, first_day, end, slot_rule));
  }
}

}  // namespace

Result<AppSchedules, std::string> read_app_schedules(const json& value) {
  RecordForm form;
  form.min_array_values = 2;
  RecordReader record(value, {"app", "schedules", "late"}, form);
  auto app = record.string("app");
  auto schedules =
      record.required("schedules", [](const json& list) -> Result<std::vector<json>, std::string> {
        if (!list.is_array()) return err(std::string("expected an array"));
        return list.get_ref<const json::array_t&>();
      });
  // A "late" that is present must be a boolean: null is not "absent" here.
  std::optional<bool> late;
  // Only a present "late" is read, and `read_bool` refuses null, so null is an error rather than
  // false.
  if (record.find("late") != nullptr) late = record.required("late", read_bool);
  CORVELLA_TRY_STATUS_OR(record.finish(), field_error_text);
  return AppSchedules{std::move(*app), std::move(*schedules), late.value_or(false)};
}

// One member that is not an array fails the whole read; an empty object gives an empty map.
Result<ReminderApps, std::string> read_reminder_apps(const json& value) {
  if (!value.is_object()) return err(std::string("expected an object of arrays"));
  ReminderApps apps;
  for (const auto& [slug, list] : value.get_ref<const json::object_t&>()) {
    if (!list.is_array()) return err(slug + ": expected an array");
    apps.insert_or_assign(slug, list.get_ref<const json::array_t&>());
  }
  return apps;
}

// Counts code points, not bytes, against `max_chars`, and dropped characters do not count.
std::string clean_text(const json* value, std::size_t max_chars) {
  const auto text = string_of(value);
  if (!text || !is_valid_utf8(*text)) return {};
  std::string kept;
  std::size_t count = 0;
  for (std::size_t at = 0; at < text->size() && count < max_chars;) {
    const auto lead = static_cast<unsigned char>((*text)[at]);
    // The lead byte alone gives the sequence length; the UTF-8 check above makes every lead byte
    // well formed.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view character = text->substr(at, length);
    at += length;
    // C0 controls but the line feed, DEL, and the C1 controls (U+0080..U+009F are C2 80..C2 9F).
    const bool is_c0_or_del = length == 1 && ((lead < 0x20 && lead != '\n') || lead == 0x7F);
    const bool is_c1 =
        length == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
    // Example: "  Hi\t" loses the tab here and the spaces in the trim, giving "Hi".
    if (is_c0_or_del || is_c1) continue;
    kept.append(character);
    ++count;
  }
  // Trimming after the cut can leave fewer than `max_chars` characters.
  return std::string(trim_white_space(kept));
}

std::optional<TimeOfDay> parse_hh_mm(const json* value) {
  const auto text = string_of(value);
  if (!text) return std::nullopt;
  return read_hh_mm(*text);
}

// One bad entry refuses the whole list; 1 to kMaxTimesPerRule entries are accepted.
std::optional<std::vector<TimeOfDay>> parse_times(const json& rule) {
  const json* times = member_of(rule, "times");
  if (times == nullptr || !times->is_array() || times->empty() ||
      times->size() > kMaxTimesPerRule) {
    return std::nullopt;
  }
  std::vector<TimeOfDay> parsed;
  parsed.reserve(times->size());
  for (const json& entry : *times) {
    const auto time = parse_hh_mm(&entry);
    if (!time) return std::nullopt;
    parsed.push_back(*time);
  }
  return parsed;
}

std::optional<std::uint8_t> parse_weekday_code(const json& value) {
  static constexpr std::array<std::string_view, 7> kCodes = {"MO", "TU", "WE", "TH",
                                                             "FR", "SA", "SU"};
  const auto text = string_of(&value);
  if (!text) return std::nullopt;
  for (std::size_t day = 0; day < kCodes.size(); ++day) {
    // The index into kCodes is the day number, Monday 0.
    if (*text == kCodes[day]) return static_cast<std::uint8_t>(day);
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> parse_weekdays(const json* value) {
  // An empty array gives an empty vector, not nullopt; callers decide whether that is allowed.
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<std::uint8_t> days;
  days.reserve(value->size());
  for (const json& entry : *value) {
    const auto day = parse_weekday_code(entry);
    if (!day) return std::nullopt;
    days.push_back(*day);
  }
  return days;
}

std::optional<year_month_day> parse_rule_date(const json* value) {
  const auto text = string_of(value);
  if (!text) return std::nullopt;
  return parse_calendar_date(*text);
}

std::pair<std::optional<year_month_day>, std::optional<year_month_day>> rule_date_range(
    const json& rule) {
  return {parse_rule_date(member_of(rule, "startDate")),
          parse_rule_date(member_of(rule, "endDate"))};
}

std::optional<std::pair<std::string_view, std::string_view>> split_date_time(
    std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  // Only the first "T" splits, so the date part never contains one while the time part may.
  const auto t = text->find('T');
  if (t == std::string_view::npos) return std::nullopt;
  return std::pair{text->substr(0, t), text->substr(t + 1)};
}

// Example: app "notes", id "water" at 09:05 gives "notes:water#09:05"; with no time,
// "notes:water".
std::string slot_key(std::string_view app, std::string_view id, std::optional<TimeOfDay> time) {
  std::string key;
  // The 6 reserved bytes fit "#HH:MM".
  key.reserve(app.size() + 1 + id.size() + 6);
  key.append(app).push_back(':');
  key.append(id);
  if (time) {
    key.push_back('#');
    key.push_back(static_cast<char>('0' + time->hour / 10));
    key.push_back(static_cast<char>('0' + time->hour % 10));
    key.push_back(':');
    key.push_back(static_cast<char>('0' + time->minute / 10));
    key.push_back(static_cast<char>('0' + time->minute % 10));
  }
  return key;
}

std::vector<ScheduleSlot> expand_schedule(const AppSlug& app, const json& value) {
  std::vector<ScheduleSlot> slots;
  expand_into(app, value, slots);
  return slots;
}

std::vector<ScheduleSlot> next_schedule_slots(const AppSlug& app, std::span<const json> values) {
  std::vector<ScheduleSlot> slots;
  // Values past kMaxSchedulesPerApp are never read.
  for (const json& value : values.first(std::min(values.size(), kMaxSchedulesPerApp))) {
    expand_into(app, value, slots);
  }
  return slots;
}

std::vector<ScheduleSlot> slots_from_apps(const ReminderApps& apps) {
  std::vector<ScheduleSlot> slots;
  for (const auto& [slug_text, values] : apps) {
    const auto slug = parse_app_slug(slug_text);
    if (!slug) continue;
    auto app_slots = next_schedule_slots(*slug, values);
    slots.insert(slots.end(), std::make_move_iterator(app_slots.begin()),
                 std::make_move_iterator(app_slots.end()));
    // The cap is checked after a whole app is appended, so the app crossing it is cut and later
    // apps are skipped.
    if (slots.size() >= kMaxReminderSlots) {
      slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(kMaxReminderSlots), slots.end());
      break;
    }
  }
  return slots;
}

bool system_has_zone_rules(std::string_view name) { return ReminderZone::find(name).has_value(); }

std::set<std::string> zones_without_rules(const ReminderApps& apps,
                                          bool (*has_rules)(std::string_view)) {
  std::set<std::string> missing;
  for (const auto& [slug, values] : apps) {
    if (!parse_app_slug(slug)) continue;
    for (const json& value :
         std::span(values).first(std::min(values.size(), kMaxSchedulesPerApp))) {
      const auto zone = string_of(member_of(value, "tz"));
      // Only names that pass `is_zone_name` are considered, and the `contains` check keeps
      // `has_rules` to one call per name.
      if (zone && is_zone_name(*zone) && !missing.contains(std::string(*zone)) && !has_rules(*zone))
        missing.emplace(*zone);
    }
  }
  return missing;
}

SlotTable slot_table(std::vector<ScheduleSlot> slots) {
  SlotTable table;
  for (auto& slot : slots) {
    // The key is copied first because moving the slot moves its key too; `insert_or_assign` lets a
    // later slot replace an earlier one with the same key.
    std::string key = slot.key;
    table.insert_or_assign(std::move(key), std::move(slot));
  }
  return table;
}

}  // namespace corvella::core
