// The state all reminder work shares: the schedules the launcher handed over and their slots,
// what the clock has handled and shown, what the launcher last reported about notifications, and
// the flags the window model reads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/poison_lock.h"
#include "bridge/notify_ask.h"
#include "reminders/reminder_next_fire.h"
#include "reminders/reminder_schedule.h"
#include "reminders/reminder_store.h"
#include "reminders/reminder_time.h"

namespace corvella::apphost {

// The notification shown last: a tap without a known id falls back to it.
struct LastShown {
  std::string slug;
  std::string path;
  core::UtcInstant at;  // the occurrence's fire time
};

// At most this many shown notifications can be traced back to their page.
inline constexpr std::size_t kMaxShownIds = 64;

struct ReminderState {
  std::vector<core::PendingMissed> pending_missed;  // insertion order, one per slot key
  core::SlotTable slots;
  std::chrono::seconds due_window{900};
  core::UtcInstant last_poll{};          // occurrences up to here are handled
  std::vector<std::uint32_t> shown_ids;  // at most 64, oldest first
  core::Saved saved;                     // what the store file holds; the source of `slots`
  std::optional<LastShown> last_shown;
  std::optional<core::LauncherReport> report;
  std::chrono::steady_clock::time_point last_saved = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> replaced_at;
  std::optional<std::chrono::steady_clock::time_point> pending_since;
  std::optional<std::chrono::steady_clock::time_point> asked_at;
  std::unordered_map<std::uint32_t, std::pair<std::string, std::string>> shown;  // id -> slug, path
  bool refresh_pending = false;
  bool tray_exists = false;
  bool reminders_active = false;
};

struct Reminders {
  std::optional<std::filesystem::path> store_file;
  std::optional<std::filesystem::path> icon_folder;
  core::PoisonMutex<ReminderState> state;
  // The clock's wake-up. The poisonable lock cannot be waited on directly, so a wake is counted
  // under a mutex of its own: the clock notes the count at the start of its cycle and a wake
  // given at any time after that ends its next wait, so no change made meanwhile is slept past.
  std::mutex wake_mutex;
  std::condition_variable wake;
  std::uint64_t wakes = 0;  // guarded by wake_mutex
  std::atomic<bool> launcher_hidden{false};
};

// The state from what the store held: `paths` is nothing without a data folder; the slots are
// expanded from the saved apps.
std::shared_ptr<Reminders> build_reminders(std::optional<core::ReminderPaths> paths,
                                           core::Saved saved, core::UtcInstant last_poll);

// Prints one line for each zone that no line named before in this run: reminders in a zone the
// system has no rules for never fire, and nothing else would say why.
void report_zones_without_rules(const std::set<std::string>& zones);

// Reads the store under the data folder (none: memory only) at the current time and builds the
// state from it.
std::shared_ptr<Reminders> load_reminders(const std::optional<std::filesystem::path>& data_dir);

// Writes the store from the state; the caller holds the lock. The "last_poll" text and the save
// instant are updated also without a store file. A failed write is reported on standard error.
void save_reminders(const std::optional<std::filesystem::path>& store_file, ReminderState& state);

// Ends every wait of the clock that began after its cycle read the wake count. Call it after
// releasing the state lock.
void wake_reminder_clock(Reminders& reminders);

// The wake count, to be read at the start of a cycle.
std::uint64_t reminder_wakes(Reminders& reminders);

// Waits until a wake after `seen` or until the time is up.
void wait_for_reminder_wake(Reminders& reminders, std::uint64_t seen,
                            std::chrono::nanoseconds timeout);

// The launcher should fetch fresh schedules soon.
void note_window_closing(Reminders& reminders);

// Whether the shell must stay alive with the launcher hidden.
bool keeps_running_in_background(Reminders& reminders);

// The notification state word for an app asking about the given account.
core::NotifyState notify_state(Reminders& reminders, std::optional<std::string_view> user);

// One notify.ask "ask": decides under the lock whether the launcher is to be asked and, if so,
// records the ask, so that two asks never both reach the launcher within the quiet time.
core::NotifyAskStep note_notify_ask(Reminders& reminders, std::optional<std::string_view> user);

}  // namespace corvella::apphost
