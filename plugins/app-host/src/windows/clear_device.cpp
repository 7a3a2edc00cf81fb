#include "windows/clear_device.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "application/website_data.h"
#include "host/app_host_state.h"
#include "windows/app_windows.h"

namespace corvella::apphost {
namespace {

// Lets the closing windows go before their data is cleared under them.
constexpr std::chrono::milliseconds kCloseSettleTime{300};
// The engine reports the clearing done within a second or so; an engine that never does must not
// hold the command (and the launcher, which reloads only once it is answered).
constexpr std::chrono::seconds kClearingLimit{5};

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
    CORVELLA_TRY_OR(user_apps, lock_or_error(state.user_apps), refuse);
    user_apps->clear();
  }
  for (const auto& slug : open_app_windows(state))
    CORVELLA_TRY_STATUS_OR(close_app_window(call.app, slug), refuse);
  CORVELLA_TRY_STATUS_OR(close_other_windows(call.app), refuse);
  std::this_thread::sleep_for(kCloseSettleTime);
  CORVELLA_TRY_OR(cleared, fw::clear_website_data(call.app, kClearingLimit), refuse);
  if (!cleared)
    std::fprintf(stderr,
                 "app-host: could not confirm that the website data was cleared: the web engine "
                 "did not answer within %lld s\n",
                 static_cast<long long>(kClearingLimit.count()));
  return AnswerValue();
}

}  // namespace corvella::apphost
