// Rules every shell window's web view shares.
#pragma once

#include <string>

#include "application/application.h"
#include "base/result.h"
#include "host/host_error.h"

namespace corvella::apphost {

core::Result<std::string, HostError> shell_user_agent(const fw::App& app);

void set_min_window_size(fw::WindowOptions& options);

// Each hands a job with the window's web view to the main thread and returns at once; a job
// that cannot be handed over prints one line and the window goes on without it.
void set_overscroll_style(const fw::App& app, const std::string& label);
void watch_window_web_process(const fw::App& app, const std::string& label);

}  // namespace corvella::apphost
