/*
 * Loads, saves and wakes the shared reminder state. load_reminders reads the store when there is a
 * data folder, and build_reminders expands its apps into slots; save_reminders writes the store
 * back under the caller's lock. The wake functions pair a counter with a condition variable, so
 * the clock thread, which cannot wait on the poisonable state lock, misses no wake. The remaining
 * functions read or set a few state fields under the lock, and a poisoned lock gives them nothing
 * to report.
 */
#include "reminders/reminders_state.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "base/state_files.h"

namespace corvella::apphost {

std::shared_ptr<Reminders> build_reminders(std::optional<core::ReminderPaths> paths,
                                           core::Saved saved, core::UtcInstant last_poll) {
  auto reminders = std::make_shared<Reminders>();
  if (paths) {
    reminders->store_file = paths->store_file;
    reminders->icon_folder = paths->icon_folder;
  }
  report_zones_without_rules(core::zones_without_rules(saved.apps));
  // Nothing else can hold this new lock yet, so poison is ignored.
  auto held = reminders->state.lock_ignoring_poison();
  // Slots are expanded before saved is moved into the state.
  held->slots = core::slot_table(core::slots_from_apps(saved.apps));
  held->saved = std::move(saved);
  held->last_poll = last_poll;
  // The first timed save comes 60 seconds after loading.
  held->last_saved = std::chrono::steady_clock::now();
  return reminders;
}

void report_zones_without_rules(const std::set<std::string>& zones) {
  static std::mutex reported_mutex;
  // Zones are remembered for the whole process, guarded by their own mutex, so each is printed
  // once.
  static std::set<std::string> reported;
  std::lock_guard lock(reported_mutex);
  for (const auto& zone : zones) {
    if (!reported.insert(zone).second) continue;
    std::fprintf(stderr,
                 "reminders in the time zone %s will not fire: the system has no rules for it\n",
                 zone.c_str());
  }
}

std::shared_ptr<Reminders> load_reminders(const std::optional<std::filesystem::path>& data_dir) {
  std::optional<core::ReminderPaths> paths;
  std::optional<std::string> text;
  // Without a data folder there are no paths and no text, and the state lives in memory only.
  if (data_dir) {
    paths = core::reminder_paths(*data_dir);
    auto read = core::read_reminder_store(paths->store_file);
    if (read.notice) std::fprintf(stderr, "app-host: %s\n", read.notice->c_str());
    text = std::move(read.text);
  }
  auto loaded = core::load_saved(text, std::chrono::system_clock::now());
  return build_reminders(std::move(paths), std::move(loaded.saved), loaded.last_poll);
}

void save_reminders(const std::optional<std::filesystem::path>& store_file, ReminderState& state) {
  state.saved.last_poll = core::format_rfc3339_seconds(state.last_poll);
  // Reset even without a store file, so the 60-second save timer runs the same.
  state.last_saved = std::chrono::steady_clock::now();
  if (!store_file) return;
  auto written = core::write_state_file(*store_file, core::reminder_store_text(state.saved));
  if (!written) std::fprintf(stderr, "could not keep the reminders: %s\n", written.error().c_str());
}

void wake_reminder_clock(Reminders& reminders) {
  {
    std::lock_guard lock(reminders.wake_mutex);
    // The count changes under the mutex and the notify follows its release, so a waiter that
    // checks the count cannot miss the change.
    ++reminders.wakes;
  }
  reminders.wake.notify_all();
}

std::uint64_t reminder_wakes(Reminders& reminders) {
  std::lock_guard lock(reminders.wake_mutex);
  return reminders.wakes;
}

void wait_for_reminder_wake(Reminders& reminders, std::uint64_t seen,
                            std::chrono::nanoseconds timeout) {
  std::unique_lock lock(reminders.wake_mutex);
  // Compares with the count read at cycle start, so a wake given before the wait began ends it at
  // once, while spurious wakeups do not.
  reminders.wake.wait_for(lock, timeout, [&] { return reminders.wakes != seen; });
}

void note_window_closing(Reminders& reminders) {
  // With a poisoned lock the flag is simply not set.
  if (auto held = reminders.state.lock()) held.value()->refresh_pending = true;
}

bool keeps_running_in_background(Reminders& reminders) {
  auto held = reminders.state.lock();
  if (!held) return false;
  const ReminderState& state = held.value().get();
  // The shell stays alive only with a tray and reminders on, and only when there are slots to fire
  // or a refresh to ask for.
  return state.tray_exists && state.reminders_active &&
         (state.refresh_pending || !state.slots.empty());
}

core::NotifyState notify_state(Reminders& reminders, std::optional<std::string_view> user) {
  auto held = reminders.state.lock();
  if (!held) return core::NotifyState::kUnavailable;
  const ReminderState& state = held.value().get();
  bool recently_asked = core::asked_recently(state.asked_at, std::chrono::steady_clock::now());
  return core::notify_state_of(state.report ? &*state.report : nullptr, recently_asked, user);
}

core::NotifyAskStep note_notify_ask(Reminders& reminders, std::optional<std::string_view> user) {
  auto held = reminders.state.lock();
  if (!held) return {false, core::NotifyState::kUnavailable};
  ReminderState& state = held.value().get();
  const auto now = std::chrono::steady_clock::now();
  const core::NotifyAskStep step =
      core::notify_ask_step(state.report ? &*state.report : nullptr, state.asked_at, now, user);
  // The ask time is recorded under the same lock as the decision, so a second ask sees it.
  if (step.asks_launcher) state.asked_at = now;
  return step;
}

}  // namespace corvella::apphost
