#include "windows/app_windows.h"

#include <gtest/gtest.h>

#include <string>

#include "host/app_host_state.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {

using testing::TestApp;

std::optional<std::uint64_t> token_of(AppHostState& state, const std::string& label) {
  auto tokens = state.window_tokens.lock();
  auto found = tokens.value()->find(label);
  if (found == tokens.value()->end()) return std::nullopt;
  return found->second;
}

TEST(CloseAppWindow, ForgetsOnlyTheStateOfTheWindowItClosed) {
  TestApp test;
  fw::App& app = test.build();
  auto& state = app_host_state(app);
  state.window_tokens.lock().value().get()["notes"] = 7;
  state.recent_apps.lock().value()->slugs.push_front("notes");
  fw::WindowOptions options;
  options.label = "notes";
  options.url = "about:blank";
  options.visible = false;
  // An open of the same app that lands while the old window goes registers a newer window.
  options.on_destroyed = [&state] { state.window_tokens.lock().value().get()["notes"] = 8; };
  ASSERT_TRUE(app.build_window(options));

  ASSERT_TRUE(close_app_window(app, "notes"));
  EXPECT_EQ(app.window("notes"), nullptr);
  EXPECT_EQ(token_of(state, "notes"), 8u);
  EXPECT_EQ(state.recent_apps.lock().value()->slugs.size(), 1u);

  // With no window left, the state of a window that is gone is forgotten.
  ASSERT_TRUE(close_app_window(app, "notes"));
  EXPECT_EQ(token_of(state, "notes"), std::nullopt);
  EXPECT_TRUE(state.recent_apps.lock().value()->slugs.empty());
}

}  // namespace
}  // namespace corvella::apphost
