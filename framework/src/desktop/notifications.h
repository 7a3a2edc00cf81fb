// Desktop notifications: show one with the application's own numeric id, and hear when the user
// clicks one.
//
// They go straight to the desktop's notification server (org.freedesktop.Notifications on the
// session bus) rather than through GApplication's notification API: that API's backends on the
// common desktops only show a notification, and only deliver its click back, for an application
// that has an installed desktop file matching its id and can be activated over the bus. A program
// started from a folder or an AppImage has neither, while the notification server shows anyone's
// notifications and reports clicks as a signal that any client may listen to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "application/application.h"
#include "base/error.h"

namespace corvella::fw {

// The action a click on the notification itself (the desktop's default action) arrives as.
inline constexpr const char* kNotificationTapAction = "tap";

struct Notification {
  std::uint32_t id = 0;  // the application's own id, reported back with a click
  std::string title;
  std::string body;
  std::optional<std::string> icon_path;              // an image file
  nlohmann::json extras = nlohmann::json::object();  // handed back with a click
};

struct NotificationAction {
  std::string action;  // kNotificationTapAction for a click on the notification
  // The notification's id and extras, when it is one this process showed and still remembers.
  std::optional<std::uint32_t> id;
  nlohmann::json extras = nlohmann::json::object();
};

// The body as the server is to receive it: escaped as markup text when the server reads the body
// as markup (it announces "body-markup"), so that a text such as "Tom & Jerry <b>x</b>" shows as
// written; as it is otherwise. The summary is never markup.
std::string notification_body_text(const std::string& body, bool server_reads_markup);

// Shows the notification. Any thread; blocks for the server's answer (at most a few seconds).
// The title and body are plain text. The error is the bus's error text.
Status show_notification(const App& app, const Notification& notification);

// Calls the listener on the main thread for every action on a notification of this process.
// Main thread only: the bus delivers the clicks to the main loop.
void add_notification_action_listener(App& app,
                                      std::function<void(const NotificationAction&)> listener);

}  // namespace corvella::fw
