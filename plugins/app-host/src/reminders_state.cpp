/*
 * Builds the shared reminder state, and reads or marks it under its poison-aware lock. When that
 * lock fails, note_window_closing does nothing, keeps_running_in_background answers false and
 * notify_state answers kUnavailable.
 */
#include "reminders_state.h"

namespace corvella::apphost {

std::shared_ptr<Reminders> build_reminders(const std::optional<std::filesystem::path>& data_dir) {
  auto reminders = std::make_shared<Reminders>();
  if (data_dir) {
    reminders->store_file = *data_dir / "reminders.json";
    reminders->icon_folder = *data_dir / "reminder-icons";
  }
  return reminders;
}

void note_window_closing(Reminders& reminders) {
  if (auto held = reminders.state.lock()) held.value()->refresh_pending = true;
}

bool keeps_running_in_background(Reminders& reminders) {
  auto held = reminders.state.lock();
  if (!held) return false;
  const ReminderState& state = held.value().get();
  // The shell stays only with a tray and active reminders, and then only while a refresh is
  // pending or a slot is counted; e.g. slot_count 0 with no pending refresh answers false.
  return state.tray_exists && state.reminders_active &&
         (state.refresh_pending || state.slot_count > 0);
}

core::NotifyState notify_state(Reminders& reminders, std::optional<std::string_view> user) {
  auto held = reminders.state.lock();
  if (!held) return core::NotifyState::kUnavailable;
  const ReminderState& state = held.value().get();
  bool recently_asked = core::asked_recently(state.asked_at, std::chrono::steady_clock::now());
  return core::notify_state_of(state.report ? &*state.report : nullptr, recently_asked, user);
}

}  // namespace corvella::apphost
