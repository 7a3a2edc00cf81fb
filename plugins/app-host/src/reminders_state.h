// The state all reminder work shares: what the launcher last reported about notifications, the
// flags the window model reads, and the schedules and clock bookkeeping.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "notify_ask.h"
#include "poison_lock.h"

namespace corvella::apphost {

struct ReminderState {
  std::chrono::seconds due_window{900};
  std::vector<std::uint32_t> shown_ids;  // at most 64, oldest first
  std::unordered_map<std::uint32_t, std::pair<std::string, std::string>> shown;  // id -> slug, path
  std::optional<core::LauncherReport> report;
  std::chrono::steady_clock::time_point last_saved = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> replaced_at;
  std::optional<std::chrono::steady_clock::time_point> pending_since;
  std::optional<std::chrono::steady_clock::time_point> asked_at;
  std::size_t slot_count = 0;
  bool refresh_pending = false;
  bool tray_exists = false;
  bool reminders_active = false;
};

struct Reminders {
  std::optional<std::filesystem::path> store_file;
  std::optional<std::filesystem::path> icon_folder;
  core::PoisonMutex<ReminderState> state;
  std::condition_variable_any wake;
  std::atomic<bool> launcher_hidden{false};
};

// The state with its paths under the data folder (none without one) and nothing held.
std::shared_ptr<Reminders> build_reminders(const std::optional<std::filesystem::path>& data_dir);

// The launcher should fetch fresh schedules soon.
void note_window_closing(Reminders& reminders);

// Whether the shell must stay alive with the launcher hidden.
bool keeps_running_in_background(Reminders& reminders);

// The notification state word for an app asking about the given account.
core::NotifyState notify_state(Reminders& reminders, std::optional<std::string_view> user);

}  // namespace corvella::apphost
