// Icons for reminder notifications: each app with schedules gets its 192-pixel icon fetched once
// from its own origin into the reminder icon folder, named after its slug.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "application/application.h"

namespace corvella::apphost {

inline constexpr std::size_t kMaxReminderIconBytes = 524288;

// Whether a downloaded body is kept as an icon: 8 to 524288 bytes of a PNG whose header passes
// the icon check (at most 1024 x 1024 pixels).
bool is_reminder_icon_body(std::string_view body);

// Starts a download for every app held in the reminder store whose icon file is missing or holds
// no icon. Does nothing without the reminder state or its icon folder.
void refresh_reminder_icons(const fw::App& app);

// Starts fetching one icon; a whole icon replaces the file at once (temporary file, then rename).
// Every failure ends it quietly: the next refresh tries again, as the file is still missing.
void fetch_reminder_icon(const std::string& user_agent, const std::string& url,
                         const std::filesystem::path& icon_file);

}  // namespace corvella::apphost
