/*
 * Routes the framework's run events into the window model. Focusing the launcher clears
 * launcher_hidden, and closing the launcher either hides it or lets it close. Closing another
 * window asks for fresh reminder schedules, and destroying a non-launcher window may end the
 * process. launcher_hidden links the close path to the destroy path.
 */
#include "run_events.h"

#include <algorithm>

#include "reminders/reminders_state.h"
#include "windows/launcher_window.h"
#include "windows/window_menus.h"

namespace corvella::apphost {
namespace {

bool keeps_running(const fw::App& app) {
  auto reminders = app.state<Reminders>();
  return reminders && keeps_running_in_background(*reminders);
}

bool any_window_but(const fw::App& app, const std::string& other_than) {
  auto labels = app.window_labels();
  return std::any_of(labels.begin(), labels.end(), [&](const std::string& label) {
    // The launcher never counts, nor does the named window, so the window being destroyed does not
    // count as one that keeps the shell.
    return label != kLauncherLabel && label != other_than;
  });
}

void on_launcher_close(fw::App& app, const fw::RunEvent& event) {
  // With no other window and no background reason, the default close goes ahead and the launcher
  // really closes.
  if (!any_window_but(app, kLauncherLabel) && !keeps_running(app)) return;
  event.prevent_default();
  if (auto reminders = app.state<Reminders>()) reminders->launcher_hidden = true;
  if (auto launcher = app.window(kLauncherLabel)) (void)launcher->hide();
}

void on_window_destroyed(fw::App& app, const std::string& label) {
  if (label == kLauncherLabel) return;
  auto reminders = app.state<Reminders>();
  if (!reminders || !reminders->launcher_hidden) return;
  // The process exits only when a close hid the launcher, no background reason remains, and the
  // destroyed window was the last non-launcher one.
  if (keeps_running_in_background(*reminders)) return;
  if (any_window_but(app, label)) return;
  app.exit(0);
}

}  // namespace

void on_run_event(fw::App& app, const fw::RunEvent& event) {
  using Kind = fw::RunEvent::Kind;
  switch (event.kind) {
    case Kind::WindowFocused:
      if (event.label == kLauncherLabel) {
        if (auto reminders = app.state<Reminders>()) reminders->launcher_hidden = false;
      }
      break;
    case Kind::WindowCloseRequested:
      if (event.label == kLauncherLabel) {
        on_launcher_close(app, event);
      } else if (auto reminders = app.state<Reminders>()) {
        note_window_closing(*reminders);
      }
      break;
    case Kind::WindowDestroyed:
      on_window_destroyed(app, event.label);
      break;
    case Kind::MenuItem:
      on_menu_event(app, event.menu_id);
      break;
    default:
      break;
  }
}

}  // namespace corvella::apphost
