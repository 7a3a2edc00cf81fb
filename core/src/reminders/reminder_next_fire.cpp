/*
 * Computes when reminder slots fire. next_fire_after walks local days in the slot's zone, keeps
 * the days the slot's rule accepts, and turns each local date and time into a UTC instant,
 * handling gaps and repeated hours. earliest_next_fire takes the minimum over a slot table.
 * Notices are built from a slot and a fire instant, and are ordered by fire time and then by key.
 */
#include "reminders/reminder_next_fire.h"

#include <algorithm>

namespace corvella::core {
namespace {

using namespace std::chrono;

// How far back a local time in a gap looks for the offset to read it with.
constexpr seconds kGapLookBack{10800};

bool rule_passes(const SlotRule& rule, const ScheduleSlot& slot, local_days day) {
  const year_month_day date(day);
  return std::visit(
      [&](const auto& r) -> bool {
        using Rule = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<Rule, OnceRule>) {
          return date == slot.first_day;
        } else if constexpr (std::is_same_v<Rule, DailyRule>) {
          return true;
        } else if constexpr (std::is_same_v<Rule, WeekdaysRule>) {
          // iso_encoding is 1 for Monday through 7 for Sunday, so the rule's days use 0 for Monday
          // through 6 for Sunday.
          const auto monday_based = weekday(day).iso_encoding() - 1;
          return std::find(r.days.begin(), r.days.end(), monday_based) != r.days.end();
        } else if constexpr (std::is_same_v<Rule, EveryDaysRule>) {
          // A zero interval matches no day, and it never reaches the modulo below.
          if (r.interval_days == 0) return false;
          // Days before the anchor never match. With interval 3 and anchor the 1st, the 4th
          // matches and the 5th does not.
          const auto since_anchor = (day - local_days(r.anchor)).count();
          return since_anchor >= 0 && since_anchor % r.interval_days == 0;
        } else if constexpr (std::is_same_v<Rule, MonthlyRule>) {
          const unsigned month_length =
              days_in_month(static_cast<int>(date.year()), static_cast<unsigned>(date.month()));
          // The rule's day is clamped to the month's length, so day 31 fires on 30 April and on
          // the last day of February.
          return static_cast<unsigned>(date.day()) == std::min<unsigned>(r.day, month_length);
        } else {
          static_assert(std::is_same_v<Rule, YearlyRule>);
          if (static_cast<unsigned>(date.month()) != r.month) return false;
          const unsigned month_length = days_in_month(static_cast<int>(date.year()), r.month);
          return static_cast<unsigned>(date.day()) == std::min<unsigned>(r.day, month_length);
        }
      },
      rule);
}

// The instant a slot's local date-time stands for; none when it lies in a gap so long that
// three hours earlier is in a gap too.
std::optional<sys_seconds> fire_instant(const ReminderZone& zone, local_seconds local) {
  const LocalInstants direct = zone.resolve(local);
  // When the local time occurs twice, the earlier of the two instants is used.
  if (direct.count > 0) return direct.earlier;
  const LocalInstants before = zone.resolve(local - kGapLookBack);
  if (before.count == 0) return std::nullopt;
  // The offset in force before the gap is applied to the gapped local time, which moves it later
  // by the jump.
  const seconds offset = zone.offset_at(before.earlier);
  return sys_seconds(local.time_since_epoch() - offset);
}

}  // namespace

std::optional<UtcInstant> next_fire_after(const ScheduleSlot& slot, UtcInstant after) {
  // Scanning begins from the local date of `after` in the slot's own zone, not the UTC date.
  const local_days today = floor<days>(slot.zone.local_time_of(floor<seconds>(after)));
  const seconds time_of_day = hours(slot.time_of_day.hour) + minutes(slot.time_of_day.minute);
  // Every candidate must still be strictly after `after`, so the extra earlier day cannot produce
  // a past fire.
  for (int step = -1; step <= kFireScanDays; ++step) {
    const local_days day = today + days(step);
    const year_month_day date(day);
    // Days only increase, so once last_day is passed no later day can fire.
    if (slot.last_day && date > *slot.last_day) return std::nullopt;
    if (date < slot.first_day) continue;
    if (!rule_passes(slot.rule, slot, day)) continue;
    const auto fire = fire_instant(slot.zone, day + time_of_day);
    if (fire && *fire > after) return UtcInstant(*fire);
  }
  return std::nullopt;
}

unsigned days_in_month(std::int32_t year, unsigned month) {
  if (year < static_cast<int>(std::chrono::year::min()) ||
      year > static_cast<int>(std::chrono::year::max()) || month < 1 || month > 12) {
    // Out-of-range input gets 28, which is never longer than any real month.
    return 28;
  }
  const year_month_day_last last{std::chrono::year(year),
                                 month_day_last{std::chrono::month(month)}};
  return static_cast<unsigned>(last.day());
}

std::optional<UtcInstant> earliest_next_fire(const SlotTable& slots, UtcInstant last_poll) {
  std::optional<UtcInstant> earliest;
  for (const auto& [key, slot] : slots) {
    const auto fire = next_fire_after(slot, last_poll);
    // With equal instants, the first slot in table order is kept.
    if (fire && (!earliest || *fire < *earliest)) earliest = fire;
  }
  return earliest;
}

DueNotice make_due_notice(const ScheduleSlot& slot, UtcInstant fire, bool with_label) {
  DueNotice notice{slot.key,  slot.app,    slot.title,   slot.body,
                   slot.path, slot.locale, std::nullopt, fire};
  // The label shows the fire instant in the slot's zone.
  if (with_label) notice.label = format_hh_mm(slot.zone.local_time_of(floor<seconds>(fire)));
  return notice;
}

bool notice_before(const DueNotice& a, const DueNotice& b) {
  if (a.fire != b.fire) return a.fire < b.fire;
  return a.key < b.key;
}

void sort_notices(std::vector<DueNotice>& notices) {
  // A stable sort keeps notices with equal fire time and key in their input order.
  std::stable_sort(notices.begin(), notices.end(), notice_before);
}

void sort_notices(std::vector<PendingMissed>& missed) {
  std::stable_sort(missed.begin(), missed.end(),
                   [](const PendingMissed& a, const PendingMissed& b) {
                     return notice_before(a.notice, b.notice);
                   });
}

}  // namespace corvella::core
