#include "windows/webview_settings.h"

#include <cstdio>

#include "base/main_thread.h"
#include "host/app_host_state.h"
#include "records/crash_capture.h"
#include "shell/window_text.h"

namespace corvella::apphost {
namespace {

void add_overscroll_style(WebKitWebView* view) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      "html, body { overscroll-behavior: auto !important; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view),
                                              sheet);
  webkit_user_style_sheet_unref(sheet);
}

// Hands the job to the main thread, where it runs once with the window's web view.
void run_with_web_view(const fw::App& app, const std::string& label, const char* failure_line,
                       std::function<void(WebKitWebView*)> job) {
  fw::post_to_main(
      [app, label, failure_line, job = std::move(job)] {
        auto window = app.window(label);
        if (!window || !window->web_view()) {
          std::fprintf(stderr, "%s%s\n", failure_line, "the window is gone");
          return;
        }
        job(window->web_view());
      },
      [failure_line] { std::fprintf(stderr, "%s%s\n", failure_line, "the main loop is gone"); });
}

}  // namespace

core::Result<std::string, HostError> shell_user_agent(const fw::App& app) {
  const HostConfig& config = app_host_state(app).config;
  auto version = core::parse_shell_version(core::format_shell_version(config.shell_version));
  if (!version) return core::err(HostError::framework("bad shell version"));
  return core::shell_user_agent_text(*version, config.store_channel, config.platform);
}

void set_min_window_size(fw::WindowOptions& options) {
  options.min_width = 360;
  options.min_height = 480;
}

void set_overscroll_style(const fw::App& app, const std::string& label) {
  run_with_web_view(app, label,
                    "app-host: could not set the web view's scrolling: ", add_overscroll_style);
}

void watch_window_web_process(const fw::App& app, const std::string& label) {
  run_with_web_view(app, label, "app-host: the window's web process is not watched: ",
                    [app, label](WebKitWebView* view) { watch_web_process(view, app, label); });
}

}  // namespace corvella::apphost
