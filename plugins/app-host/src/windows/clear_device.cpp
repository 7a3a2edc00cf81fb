#include "windows/clear_device.h"

#include <chrono>
#include <thread>

#include "application/website_data.h"
#include "host/app_host_state.h"
#include "windows/app_windows.h"

namespace corvella::apphost {
namespace {

// Lets the closing windows go before their data is cleared under them.
constexpr std::chrono::milliseconds kCloseSettleTime{300};

core::Status<HostError> close_other_windows(fw::App& app) {
  for (const auto& label : app.window_labels()) {
    if (label == core::kLauncherLabel) continue;
    auto closed = with_window(app, label, [](fw::Window& window) { return window.close(); });
    // A window that went meanwhile is closed already.
    if (!closed && closed.error().kind != HostError::Kind::UnknownApp) return closed;
  }
  return core::ok();
}

}  // namespace

CommandAnswer clear_device(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto& state = app_host_state(call.app);
  {
    auto user_apps = lock_or_error(state.user_apps);
    if (!user_apps) return refuse(user_apps.error());
    user_apps.value()->clear();
  }
  for (const auto& slug : open_app_windows(state)) {
    if (auto closed = close_app_window(call.app, slug); !closed) return refuse(closed.error());
  }
  if (auto closed = close_other_windows(call.app); !closed) return refuse(closed.error());
  std::this_thread::sleep_for(kCloseSettleTime);
  if (auto cleared = fw::clear_website_data(call.app); !cleared)
    return refuse(host_error_from_framework(cleared.error()));
  return AnswerValue();
}

}  // namespace corvella::apphost
