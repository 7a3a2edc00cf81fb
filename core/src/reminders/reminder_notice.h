// What a reminder notification says and how it is numbered: the id the desktop gets for one
// occurrence, and the text with the missed line in the user's language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reminders/reminder_next_fire.h"
#include "reminders/reminder_time.h"

namespace corvella::core {

// 32-bit FNV-1a over the key's bytes and the fire time's whole Unix seconds (signed 64-bit,
// little-endian), top bit cleared. Built from content alone, so the same occurrence always gets
// the same id, also after a restart.
std::uint32_t notification_id(std::string_view key, UtcInstant fire);

// The missed-line template of the locale, compared byte for byte ("{time}" marks the time);
// "Missed at {time}" for every locale without one of its own.
std::string_view missed_line_template(std::string_view locale);

// The title, then a line feed and the body when there is one; a missed notice (one with a
// label) starts with its missed line and a line feed.
std::string reminder_notice_text(const DueNotice& notice);

}  // namespace corvella::core
