/*
 * Fills in fw::WindowOptions for shell windows. dress_page_window adds the minimum size, media and
 * download watching for the window's owner, then hands on to dress_shell_window. That adds the
 * overscroll style sheet, a handler that records a web process ending under the window's label,
 * and the user agent that shell_user_agent builds from the host config.
 */
#include "windows/webview_settings.h"

#include "host/app_host_state.h"
#include "records/crash_capture.h"
#include "shell/window_text.h"
#include "windows/download_saving.h"

namespace corvella::apphost {
namespace {

constexpr const char* kOverscrollStyle = "html, body { overscroll-behavior: auto !important; }";
constexpr int kMinWindowWidth = 360;
constexpr int kMinWindowHeight = 480;

}  // namespace

core::Result<std::string, HostError> shell_user_agent(const fw::App& app) {
  const HostConfig& config = app_host_state(app).config;
  // The configured version is formatted and parsed back. A version that does not survive the round
  // trip fails here with "bad shell version".
  auto version = core::parse_shell_version(core::format_shell_version(config.shell_version));
  if (!version) return core::err(HostError::framework("bad shell version"));
  return core::shell_user_agent_text(*version, config.store_channel, config.platform);
}

core::Status<HostError> dress_shell_window(const fw::App& app, fw::WindowOptions& options) {
  options.style_sheets.push_back(kOverscrollStyle);
  // The label is copied into the capture now, so options.label must be set before this call; a
  // later change is not seen.
  options.on_web_process_ended = [app,
                                  label = options.label](WebKitWebProcessTerminationReason reason) {
    record_web_process_end(app, label, reason);
  };
  // Style sheet and handler are already set when the user agent fails.
  CORVELLA_TRY(agent, shell_user_agent(app));
  options.user_agent = std::move(agent);
  return core::ok();
}

core::Status<HostError> dress_page_window(const fw::App& app, fw::WindowOptions& options,
                                          const core::WindowOwner& owner) {
  options.min_width = kMinWindowWidth;
  options.min_height = kMinWindowHeight;
  options.media = true;
  watch_downloads(options, owner);
  return dress_shell_window(app, options);
}

}  // namespace corvella::apphost
