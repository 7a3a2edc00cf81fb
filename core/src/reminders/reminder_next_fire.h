// When reminder slots fire: the next occurrence of a slot after an instant, in the slot's own
// time zone (clocks set forward or back included), the earliest next occurrence over all slots,
// and the notice built for each occurrence the clock shows.
//
// Everything here is pure and allocation-free apart from building a notice; "none" is an
// ordinary answer, not a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reminders/reminder_schedule.h"
#include "reminders/reminder_time.h"

namespace corvella::core {

// Days after the local date of the asking instant that next_fire_after looks at (it starts one
// day before, so 402 days in all).
inline constexpr int kFireScanDays = 400;

// One occurrence of a slot, ready to be shown. It owns copies of the slot's texts.
struct DueNotice {
  std::string key;
  std::string app;
  std::string title;
  std::string body;
  std::string path;
  std::string locale;
  std::optional<std::string> label;  // "%H:%M" in the slot's zone; only on missed reminders
  UtcInstant fire;

  bool operator==(const DueNotice&) const = default;
};

// A missed reminder waiting to be shown, with the slot it came from.
struct PendingMissed {
  DueNotice notice;  // carries its label
  ScheduleSlot slot;

  bool operator==(const PendingMissed&) const = default;
};

// The first occurrence of the slot strictly after `after`, or none within the scanned days.
// A local time that falls into a gap where the clocks jump forward is read with the offset in
// force three hours before it (02:30 on a 02:00 -> 03:00 night fires at 03:30); a local time
// that occurs twice where the clocks are set back fires at the first of the two.
std::optional<UtcInstant> next_fire_after(const ScheduleSlot& slot, UtcInstant after);

// 28 to 31; 28 when the year or month is outside what the calendar holds.
unsigned days_in_month(std::int32_t year, unsigned month);

// The smallest next_fire_after(slot, last_poll) over the slots; none when no slot fires again.
std::optional<UtcInstant> earliest_next_fire(const SlotTable& slots, UtcInstant last_poll);

// The notice of the slot's occurrence at `fire`; with a label when `with_label` is set.
DueNotice make_due_notice(const ScheduleSlot& slot, UtcInstant fire, bool with_label);

// Notice order: by fire time, then by key bytes (a key that is a prefix of another first).
bool notice_before(const DueNotice& a, const DueNotice& b);

// Sort stably in notice order (missed reminders by their notices).
void sort_notices(std::vector<DueNotice>& notices);
void sort_notices(std::vector<PendingMissed>& missed);

}  // namespace corvella::core
