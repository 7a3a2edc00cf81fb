/*
 * Runs the reminder clock thread. Each turn takes the state lock and finds the occurrences that
 * fell due within the due window since the last poll. It holds missed occurrences of late slots
 * until fresh schedules arrive or the hold time ends. It then shows the notices with the lock
 * released and sleeps until the next fire time or a wake. run_clock_cycle does all state work
 * under the lock and returns what to show; reminder_clock_turn shows it, relocking for each notice
 * to record its id, and then computes the wait afresh. last_poll marks occurrences as handled and
 * is saved with the store.
 */
#include "reminders/reminder_clock.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "apps/app_records.h"
#include "base/named_thread.h"
#include "desktop/notifications.h"
#include "host/app_host_state.h"
#include "reminders/reminder_notice.h"

namespace corvella::apphost {
namespace {

using std::chrono::seconds;

// Each slot gives at most this many occurrences per cycle, due or missed.
constexpr int kMaxOccurrencesPerSlot = 8;
// The store is written at least this often while the clock runs.
constexpr seconds kSaveInterval{60};

// Floors to whole seconds for the zone lookup and then to the local day, so two instants compare
// equal here when they share a calendar date in that zone.
std::chrono::year_month_day local_date(const core::ReminderZone& zone, core::UtcInstant instant) {
  auto local = zone.local_time_of(std::chrono::floor<seconds>(instant));
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(local));
}

// Due occurrences lie after last_poll, no earlier than lo and no later than now. Starting one
// second before lo lets an occurrence exactly at lo be found. Each slot yields at most 8 per
// cycle, and each search starts from the previous fire.
void collect_due(const ReminderState& state, core::UtcInstant now, core::UtcInstant lo,
                 std::vector<core::DueNotice>& due) {
  for (const auto& [key, slot] : state.slots) {
    core::UtcInstant from = std::max(state.last_poll, lo - seconds(1));
    for (int i = 0; i < kMaxOccurrencesPerSlot; ++i) {
      auto fire = core::next_fire_after(slot, from);
      if (!fire || *fire > now) break;
      due.push_back(core::make_due_notice(slot, *fire, false));
      from = *fire;
    }
  }
}

// The latest occurrence of each late slot that fell on today's local date between the last poll
// and the start of the due window.
std::map<std::string, core::PendingMissed> collect_missed(const ReminderState& state,
                                                          core::UtcInstant now, core::UtcInstant lo,
                                                          const std::vector<core::DueNotice>& due) {
  // Slots that produced a due notice this cycle are skipped, so no slot shows both a due and a
  // missed notice in one cycle.
  std::set<std::string_view> due_keys;
  for (const auto& notice : due) due_keys.insert(notice.key);
  std::map<std::string, core::PendingMissed> missed;
  for (const auto& [key, slot] : state.slots) {
    if (!slot.late || due_keys.contains(key)) continue;
    auto today = local_date(slot.zone, now);
    // Searches from last_poll, not lo, and stops before lo. For example, with last_poll 08:00, now
    // 10:00 and a 900-second window, lo is 09:45: a late slot's 09:00 occurrence is missed, while
    // 09:50 is due. Only the first 8 occurrences after last_poll are looked at.
    core::UtcInstant from = state.last_poll;
    for (int i = 0; i < kMaxOccurrencesPerSlot; ++i) {
      auto fire = core::next_fire_after(slot, from);
      if (!fire || *fire >= lo) break;
      // Occurrences on an earlier local date are dropped; of today's, the latest one is kept.
      if (local_date(slot.zone, *fire) == today) {
        auto found = missed.find(key);
        if (found == missed.end() || found->second.notice.fire < *fire)
          missed.insert_or_assign(
              key, core::PendingMissed{core::make_due_notice(slot, *fire, true), slot});
      }
      from = *fire;
    }
  }
  return missed;
}

// Whether a held missed reminder still stands at release: it happened today, and its slot still
// fires then (a removed slot only when it was a one-off).
bool still_stands(const ReminderState& state, const core::PendingMissed& entry,
                  core::UtcInstant now) {
  if (local_date(entry.slot.zone, entry.notice.fire) != local_date(entry.slot.zone, now))
    return false;
  auto current = state.slots.find(entry.notice.key);
  // A slot that is gone keeps its missed notice only when its rule was a one-off.
  if (current == state.slots.end()) return std::holds_alternative<core::OnceRule>(entry.slot.rule);
  if (!current->second.late) return false;
  // A slot that still exists must still be late and still fire at the recorded instant; searching
  // from one second before it checks that the schedule did not move.
  auto fire = core::next_fire_after(current->second, entry.notice.fire - seconds(1));
  return fire && *fire == entry.notice.fire;
}

void release_missed(ReminderState& state, core::UtcInstant now,
                    std::chrono::steady_clock::time_point mono_now,
                    std::vector<core::DueNotice>& show) {
  if (state.pending_missed.empty()) {
    state.pending_since.reset();
    return;
  }
  // The hold starts at the first cycle that finds something held, measured on the steady clock so
  // wall clock changes do not shorten it.
  if (!state.pending_since) state.pending_since = mono_now;
  bool replaced_since = state.replaced_at && *state.replaced_at > *state.pending_since;
  // Held notices wait up to 90 seconds unless a replace came in after the hold began. Meanwhile
  // refresh_pending makes the next status call answer wantsRefresh.
  if (!replaced_since && mono_now - *state.pending_since < kMissedHoldTime) {
    state.refresh_pending = true;
    return;
  }
  state.pending_since.reset();
  std::vector<core::DueNotice> kept;
  // The held list is emptied whether or not entries still stand; the ones that no longer stand are
  // not tried again.
  for (auto& entry : std::exchange(state.pending_missed, {}))
    if (still_stands(state, entry, now)) kept.push_back(std::move(entry.notice));
  core::sort_notices(kept);
  // Only the last kMaxMissedShown after sorting are shown: with 7 kept, the first 2 are dropped.
  auto first = kept.size() > kMaxMissedShown ? kept.end() - kMaxMissedShown : kept.begin();
  show.insert(show.end(), std::make_move_iterator(first), std::make_move_iterator(kept.end()));
}

std::string app_name_of(const fw::App& app, const std::string& slug_text) {
  auto slug = core::parse_app_slug(slug_text);
  // An unparsable slug, or one without an app record, is shown as the slug text itself.
  if (!slug) return slug_text;
  auto record = find_app(app_host_state(app), *slug);
  return record ? record->name : slug_text;
}

// Runs without the state lock. Each notice retakes the lock only to record its id, so the record
// is kept even when showing fails, which is only printed.
void show_notices(const fw::App& app, Reminders& reminders,
                  const std::vector<core::DueNotice>& notices) {
  for (const auto& notice : notices) {
    auto shown = reminder_notification(notice, app_name_of(app, notice.app), reminders.icon_folder);
    if (auto held = reminders.state.lock()) record_shown(held.value().get(), shown.id, notice);
    fw::Notification notification{shown.id, shown.title, shown.body, shown.icon_path, shown.extras};
    if (auto status = fw::show_notification(app, notification); !status)
      std::fprintf(stderr, "could not show a reminder: %s\n", status.error().message.c_str());
  }
}

}  // namespace

ClockCycle run_clock_cycle(ReminderState& state,
                           const std::optional<std::filesystem::path>& store_file,
                           core::UtcInstant now, std::chrono::steady_clock::time_point mono_now) {
  ClockCycle cycle;
  // Inactive: nothing is collected, released, saved or shown, and the wait keeps its default.
  if (!state.reminders_active) return cycle;
  cycle.active = true;

  // When the wall clock is set back, last_poll stays ahead of now, and nothing is collected until
  // now passes it.
  if (now > state.last_poll) {
    core::UtcInstant lo = now - state.due_window;
    collect_due(state, now, lo, cycle.show);
    // Missed occurrences can only exist when the gap since the last poll reaches back past the due
    // window.
    if (state.last_poll < lo - seconds(1)) {
      for (auto& missed : collect_missed(state, now, lo, cycle.show)) {
        const auto& key = missed.first;
        // A newer missed occurrence of a held slot replaces the old entry and moves to the back,
        // so there is one entry per key.
        std::erase_if(state.pending_missed,
                      [&key](const core::PendingMissed& held) { return held.notice.key == key; });
        state.pending_missed.push_back(std::move(missed.second));
      }
    }
    // Marks everything up to now as handled, including the notices discarded below.
    state.last_poll = now;
    core::sort_notices(cycle.show);
  }

  release_missed(state, now, mono_now, cycle.show);

  // When the launcher reports reminders as not wanted, due and held notices are discarded, not
  // deferred.
  if (state.report && !state.report->wanted) {
    cycle.show.clear();
    state.pending_missed.clear();
    state.pending_since.reset();
  }

  // Saves at once after anything is shown, so handled occurrences stay handled across a restart,
  // and otherwise at least every 60 seconds.
  if (!cycle.show.empty() || mono_now - state.last_saved >= kSaveInterval)
    save_reminders(store_file, state);

  cycle.wait = clock_wait(state, now);
  return cycle;
}

std::chrono::nanoseconds clock_wait(const ReminderState& state, core::UtcInstant now) {
  // Searches from last_poll, so an occurrence not yet handled gives a negative time.
  auto next = core::earliest_next_fire(state.slots, state.last_poll);
  // With nothing scheduled, the clock still wakes every kClockMaxWait.
  if (!next) return kClockMaxWait;
  auto until = *next - now;
  // Already due (it came while notifications were being shown): the next cycle starts at once.
  if (until < std::chrono::nanoseconds::zero()) return kClockMinWait;
  return std::min<std::chrono::nanoseconds>(until, kClockMaxWait);
}

void record_shown(ReminderState& state, std::uint32_t id, const core::DueNotice& notice) {
  state.shown.insert_or_assign(id, std::make_pair(notice.app, notice.path));
  state.shown_ids.push_back(id);
  // Ids form a queue: once there are more than 64, the oldest is dropped from both the map and the
  // queue.
  while (state.shown_ids.size() > kMaxShownIds) {
    state.shown.erase(state.shown_ids.front());
    state.shown_ids.erase(state.shown_ids.begin());
  }
  state.last_shown = LastShown{notice.app, notice.path, notice.fire};
}

ReminderNotification reminder_notification(
    const core::DueNotice& notice, const std::string& app_name,
    const std::optional<std::filesystem::path>& icon_folder) {
  ReminderNotification shown;
  // Computed from the slot key and fire time alone.
  shown.id = core::notification_id(notice.key, notice.fire);
  shown.title = app_name;
  shown.body = core::reminder_notice_text(notice);
  if (icon_folder) {
    std::filesystem::path icon = *icon_folder / (notice.app + ".png");
    std::error_code error;
    // A failed check counts as no icon, and the notification goes out without one.
    if (std::filesystem::is_regular_file(icon, error)) shown.icon_path = icon.string();
  }
  shown.extras = nlohmann::json{{"slug", notice.app}, {"path", notice.path}};
  return shown;
}

std::optional<ClockTurn> reminder_clock_turn(const fw::App& app, Reminders& reminders,
                                             const std::function<core::UtcInstant()>& now) {
  ClockTurn turn;
  ClockCycle cycle;
  {
    auto held = reminders.state.lock();
    if (!held) return std::nullopt;
    // Read under the state lock before the cycle, so a wake given after this point ends the coming
    // wait.
    turn.seen_wakes = reminder_wakes(reminders);
    cycle = run_clock_cycle(held.value().get(), reminders.store_file, now(),
                            std::chrono::steady_clock::now());
  }
  if (!cycle.active) {
    // Even an inactive clock sleeps at least kClockMinWait between turns.
    turn.wait = std::max<std::chrono::nanoseconds>(cycle.wait, kClockMinWait);
    return turn;
  }
  show_notices(app, reminders, cycle.show);
  // Measured now that the notifications are shown: a slow notification server must not push
  // the next occurrence past its time.
  auto held = reminders.state.lock();
  if (!held) return std::nullopt;
  turn.wait =
      std::max<std::chrono::nanoseconds>(clock_wait(held.value().get(), now()), kClockMinWait);
  return turn;
}

void reminder_clock(fw::App app) {
  auto reminders = app.state<Reminders>();
  // Without reminder state, the thread ends at once.
  if (!reminders) return;
  const auto wall_clock = [] { return core::UtcInstant(std::chrono::system_clock::now()); };
  for (;;) {
    auto turn = reminder_clock_turn(app, *reminders, wall_clock);
    if (!turn) return;
    wait_for_reminder_wake(*reminders, turn->seen_wakes, turn->wait);
  }
}

void start_reminder_clock(const fw::App& app) {
  // The app handle is copied into the thread, which outlives this call.
  if (auto started = fw::spawn_named_thread("reminders", [app] { reminder_clock(app); });
      !started) {
    std::fprintf(stderr, "the reminder clock did not start: %s\n", started.error().c_str());
  }
}

}  // namespace corvella::apphost
