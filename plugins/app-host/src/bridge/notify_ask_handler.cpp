/*
 * Serves notify.ask calls from app pages against the Reminders state. The call is read into a
 * method and an optional user. "changed" notes a closing window and reports the state without a
 * user. "ask" records the request and may script the launcher. "state" reports the state for that
 * user.
 */
#include "bridge/notify_ask_handler.h"

#include "reminders/reminders_state.h"
#include "windows/launcher_window.h"

namespace corvella::apphost {
namespace {

void ask_the_launcher(fw::App& app) {
  // Does nothing when the launcher window is not open, and the result of the script is ignored.
  if (auto launcher = app.window(kLauncherLabel))
    (void)launcher->eval(std::string(core::kNotifyAskEventScript));
}

}  // namespace

core::NotifyState handle_notify_ask(fw::App& app, const std::string& method,
                                    const std::optional<nlohmann::json>& args) {
  auto reminders = app.state<Reminders>();
  // Without Reminders state, or without a readable call, the answer is unavailable.
  if (!reminders) return core::NotifyState::kUnavailable;
  auto call = core::read_notify_ask_call(method, args);
  if (!call) return core::NotifyState::kUnavailable;
  std::optional<std::string_view> user;
  if (call.value().user) user = *call.value().user;
  switch (call.value().method) {
    case core::NotifyAskMethod::kChanged:
      note_window_closing(*reminders);
      return notify_state(*reminders, std::nullopt);
    case core::NotifyAskMethod::kAsk: {
      const core::NotifyAskStep step = note_notify_ask(*reminders, user);
      if (step.asks_launcher) ask_the_launcher(app);
      return step.answer;
    }
    case core::NotifyAskMethod::kState:
      break;
  }
  return notify_state(*reminders, user);
}

}  // namespace corvella::apphost
