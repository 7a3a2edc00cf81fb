// A click on a reminder notification opens the page of the app that the reminder points to.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "application/application.h"
#include "desktop/notifications.h"
#include "reminders/reminders_state.h"

namespace corvella::apphost {

// A click without a known id opens the last shown reminder only this soon after it fired.
inline constexpr std::chrono::seconds kTapFallbackWindow{120};

// The (slug, path) a tap opens: the notification with that id, else the notice shown last when
// it fired at most two minutes before `now` (and not after it).
std::optional<std::pair<std::string, std::string>> tapped_page(const ReminderState& state,
                                                               std::optional<std::uint32_t> id,
                                                               core::UtcInstant now);

// The listener of the notification component; only the "tap" action does anything.
void on_notification_action(const fw::App& app, const fw::NotificationAction& action);

// Looks the page up and routes its link on a thread of its own.
void open_tapped_reminder(const fw::App& app, std::optional<std::uint32_t> id);

// The body of that thread: routes the link when there is one.
void route_reminder_link(fw::App app, std::optional<std::string> link);

}  // namespace corvella::apphost
