// The reminder store, "reminders.json" in the application data folder: the schedule values the
// launcher last handed over, per app, and the moment up to which the reminder clock has handled
// occurrences. It is read once at start and rewritten whole after that; nothing else reads it.
//
// Loading never fails: a missing, unreadable or malformed store leaves no schedules (the
// launcher is asked for fresh ones after every start), and the clock then starts 15 minutes back.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/state_files.h"
#include "reminders/reminder_schedule.h"
#include "reminders/reminder_time.h"

namespace corvella::core {

inline constexpr std::string_view kReminderStoreFileName = "reminders.json";
inline constexpr std::string_view kReminderIconFolderName = "reminder-icons";
// The store holds what the launcher handed over; a larger file counts as broken, like any other
// unreadable store (after every start the launcher is asked for fresh schedules anyway).
inline constexpr std::size_t kMaxReminderStoreBytes = 16 << 20;
// How this record is named in reading errors (which are never shown).
inline constexpr std::string_view reminders_saved_expecting = "struct Saved";
// A stored "last_poll" is never taken as older than this, so a long pause of the shell does not
// bring back a flood of missed reminders...
inline constexpr std::chrono::seconds kLastPollMaxAge{93600};
// ...and without one the clock looks this far back.
inline constexpr std::chrono::seconds kLastPollDefaultAge{900};

// The store's content.
struct Saved {
  ReminderApps apps;                     // slug -> schedule values, "late" already written in
  std::optional<std::string> last_poll;  // RFC 3339; as read on load, as written after a save

  bool operator==(const Saved&) const = default;
};

struct ReminderPaths {
  std::filesystem::path store_file;   // data folder + "reminders.json"
  std::filesystem::path icon_folder;  // data folder + "reminder-icons"
};

ReminderPaths reminder_paths(const std::filesystem::path& data_folder);

// The store's text; nothing when it cannot be read (a missing file included), is not UTF-8 or is
// larger than kMaxReminderStoreBytes. A larger one is kept aside (base/state_files.h).
StateFileRead read_reminder_store(const std::filesystem::path& store_file);

// Reads the store text strictly: one JSON object with only white space around it, "apps" (an
// object of arrays, see read_reminder_apps) and "last_poll" (string or null), both optional;
// other members are skipped. A member of the object given twice fails; a slug given twice
// inside "apps", and members repeated inside schedule values, keep the later one. The record
// may also be given as the array [apps, last_poll]. Slugs are not checked here.
Result<Saved, std::string> parse_saved(std::string_view text);

struct LoadedReminders {
  Saved saved;           // slug keys only, at most 400 values per app, "last_poll" as read
  UtcInstant last_poll;  // where the clock starts
};

// The store as the set-up reads it at `now`: `store_text` is the file's text, or nothing when
// there is no data folder or the file could not be read. A text that does not parse counts as
// no file. Keys that are not slugs are dropped, every list is cut to its first 400 values, and
// the clock starts at the stored "last_poll" clamped to [now - 26 h, now], or 15 minutes before
// now when there is none that reads as RFC 3339.
LoadedReminders load_saved(std::optional<std::string_view> store_text, UtcInstant now);

// The clock's starting point for a stored "last_poll" text (see load_saved).
UtcInstant initial_last_poll(const std::optional<std::string>& text, UtcInstant now);

// The store text: compact JSON {"apps":{...},"last_poll":...} with "apps" first, slugs and the
// members of every object in byte order, "last_poll" as held (null when there is none).
std::string reminder_store_text(const Saved& saved);

}  // namespace corvella::core
