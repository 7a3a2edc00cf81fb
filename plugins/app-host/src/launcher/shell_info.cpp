/*
 * Answers the launcher's shell-info query with fixed facts from the host configuration, whether
 * the install is still fresh, and three flags.
 */
#include "launcher/shell_info.h"

#include "host/app_host_state.h"
#include "shell/fresh_install.h"

namespace corvella::apphost {
namespace {

// True only on the Play channel on Android, so it is false for every other channel or platform.
bool is_builder_shell(const HostConfig& config) {
  return config.store_channel == core::StoreChannel::kPlay &&
         config.platform == core::ShellPlatform::kAndroid;
}

// A fresh install stays fresh until the usage marker appears; it never becomes fresh again.
bool still_fresh(const AppHostState& state, const fw::App& app) {
  // Checked on each call, so the answer turns false as soon as the usage marker exists.
  return state.fresh_install && !core::usage_marker_exists(app.paths().app_data_dir());
}

}  // namespace

CommandAnswer shell_info(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  const auto& state = app_host_state(call.app);
  const auto& config = state.config;
  AnswerValue info;
  info["platform"] = std::string(core::shell_platform_word(config.platform));
  info["version"] = core::format_shell_version(config.shell_version);
  info["store"] = std::string(core::store_channel_word(config.store_channel));
  info["fresh"] = still_fresh(state, call.app);
  // Fixed true values, whatever the configuration.
  info["clearsDevice"] = true;
  info["toolSession"] = true;
  info["builder"] = is_builder_shell(config);
  return info;
}

}  // namespace corvella::apphost
