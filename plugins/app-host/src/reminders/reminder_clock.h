// The reminder clock: a thread that finds the occurrences that came due, holds back the ones
// missed while the shell was not running, shows them as desktop notifications and keeps the
// reminder store up to date.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/application.h"
#include "reminders/reminder_next_fire.h"
#include "reminders/reminders_state.h"

namespace corvella::apphost {

// The clock's longest and shortest sleep.
inline constexpr std::chrono::seconds kClockMaxWait{10};
inline constexpr std::chrono::milliseconds kClockMinWait{20};
// Missed reminders wait this long for fresh schedules before they are shown anyway.
inline constexpr std::chrono::seconds kMissedHoldTime{90};
// At most this many missed reminders are shown at once, the latest ones.
inline constexpr std::size_t kMaxMissedShown = 5;

// What one cycle decided.
struct ClockCycle {
  bool active = false;                // false: nothing was computed
  std::vector<core::DueNotice> show;  // due notices, then released missed ones
  std::chrono::nanoseconds wait = kClockMaxWait;
};

// Steps of one cycle on the held state at `now` (wall clock) and `mono_now`: due and missed
// occurrences, the release of missed ones, the launcher's consent, the save and the wait.
ClockCycle run_clock_cycle(ReminderState& state,
                           const std::optional<std::filesystem::path>& store_file,
                           core::UtcInstant now, std::chrono::steady_clock::time_point mono_now);

// Remembers a shown notification so that a tap can open its page; keeps the newest 64 ids.
void record_shown(ReminderState& state, std::uint32_t id, const core::DueNotice& notice);

struct ReminderNotification {
  std::uint32_t id = 0;
  std::string title;  // the app's name
  std::string body;
  std::optional<std::string> icon_path;
  nlohmann::json extras;  // {"path", "slug"}
};

// The notification of a notice: `app_name` is the app's name or its slug; the icon is the app's
// file in the icon folder when it is a regular file.
ReminderNotification reminder_notification(const core::DueNotice& notice,
                                           const std::string& app_name,
                                           const std::optional<std::filesystem::path>& icon_folder);

// How long the clock sleeps after a cycle at `now`: until the state's next fire time, at most
// kClockMaxWait, and only kClockMinWait when that time has already come.
std::chrono::nanoseconds clock_wait(const ReminderState& state, core::UtcInstant now);

struct ClockTurn {
  std::uint64_t seen_wakes = 0;  // the wake count when the cycle began
  std::chrono::nanoseconds wait = kClockMaxWait;
};

// One turn of the clock thread: a cycle on the held state, the notifications shown without the
// lock, and the wait until the next cycle, measured once they are shown. `now` reads the wall
// clock. Nothing when the reminder lock is poisoned.
std::optional<ClockTurn> reminder_clock_turn(const fw::App& app, Reminders& reminders,
                                             const std::function<core::UtcInstant()>& now);

// The thread body; returns only when the reminder lock is found poisoned.
void reminder_clock(fw::App app);

// Starts the "reminders" thread, detached; a failure to start is reported on standard error.
void start_reminder_clock(const fw::App& app);

}  // namespace corvella::apphost
