/*
 * Turns a notification tap into an opened page. The reminder state is read under its lock to find
 * the (slug, path), a link is built from the apps domain, and the routing runs on a new thread
 * after the lock is released.
 */
#include "reminders/notification_taps.h"

#include <system_error>
#include <thread>

#include "base/named_thread.h"
#include "host/app_host_state.h"
#include "links/app_origins.h"
#include "links/link_router.h"

namespace corvella::apphost {

std::optional<std::pair<std::string, std::string>> tapped_page(const ReminderState& state,
                                                               std::optional<std::uint32_t> id,
                                                               core::UtcInstant now) {
  if (id) {
    auto found = state.shown.find(*id);
    // An id that is not in shown falls through to the last-shown fallback.
    if (found != state.shown.end()) return found->second;
  }
  if (!state.last_shown) return std::nullopt;
  const LastShown& last = *state.last_shown;
  // For example, a notice that fired at T opens at T+90 s but not at T+130 s. It also does not
  // open when its time is after now.
  if (last.at > now || now - last.at > kTapFallbackWindow) return std::nullopt;
  return std::make_pair(last.slug, last.path);
}

void on_notification_action(const fw::App& app, const fw::NotificationAction& action) {
  if (action.action != fw::kNotificationTapAction) return;
  open_tapped_reminder(app, action.id);
}

void open_tapped_reminder(const fw::App& app, std::optional<std::uint32_t> id) {
  auto reminders = app.state<Reminders>();
  if (!reminders) return;
  std::optional<std::pair<std::string, std::string>> page;
  {
    auto held = reminders->state.lock();
    if (!held) return;
    page = tapped_page(held.value().get(), id, std::chrono::system_clock::now());
  }
  if (!page) return;
  std::optional<std::string> link;
  if (auto slug = core::parse_app_slug(page->first)) {
    // A slug that does not parse, or a URL that cannot be built, leaves link empty. The thread
    // still starts and routes nothing.
    if (auto url = core::app_open_url(app_host_state(app).config.apps_domain, *slug, page->second))
      link = url->href();
  }
  // Out of threads, the tap is lost, as a tap on a vanished notification would be.
  (void)fw::spawn_named_thread("tap", [app, link = std::move(link)]() mutable {
    route_reminder_link(app, std::move(link));
  });
}

void route_reminder_link(fw::App app, std::optional<std::string> link) {
  if (link) route_link(app, *link);
}

}  // namespace corvella::apphost
