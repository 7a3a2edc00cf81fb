/*
 * Hides, then closes, each open window whose label parses as an app slug. The list is taken on the
 * main thread, and window_open is held so that open_app_window cannot add a window meanwhile.
 */
#include "windows/account_change_closing.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "apps/app_slug.h"
#include "base/main_thread.h"
#include "host/app_host_state.h"
#include "windows/app_windows.h"

namespace corvella::apphost {
namespace {

std::vector<std::string> open_app_window_labels(const fw::App& app) {
  std::vector<std::string> labels;
  for (const auto& label : app.window_labels())
    if (core::parse_app_slug(label)) labels.push_back(label);
  return labels;
}

}  // namespace

void close_app_windows_after_account_change(fw::App& app) {
  auto& state = app_host_state(app);
  auto held = state.window_open.lock_ignoring_poison();
  // A main loop that cannot answer yields an empty list, so nothing is hidden or closed.
  auto labels = fw::call_on_main<std::vector<std::string>>([&app] {
                  return open_app_window_labels(app);
                }).value_or(std::vector<std::string>{});
  if (labels.empty()) return;
  for (const auto& label : labels) (void)hide_app_window(app, label);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  for (const auto& label : labels) {
    // A failed close is logged, and the remaining windows are still tried.
    if (auto closed = close_app_window(app, label); !closed) {
      std::fprintf(stderr, "app-host: %s not closed after the account changed: %s\n", label.c_str(),
                   closed.error().text().c_str());
    }
  }
}

}  // namespace corvella::apphost
