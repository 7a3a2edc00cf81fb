// The usage clock: foreground time of the focused window, written to "usage.jsonl" at every
// focus change, every 60 seconds and at exit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "application/application.h"
#include "base/poison_lock.h"
#include "records/usage_log.h"  // core: foreground stretches

namespace corvella::apphost {

// When the usage clock started (stretch times are milliseconds since then) and the open
// foreground stretch, which starts without a window.
struct UsageClock {
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  core::PoisonMutex<core::ForegroundStretch> stretch;
};

// Milliseconds since the clock started, saturating.
std::uint64_t usage_clock_ms(const UsageClock& clock, std::chrono::steady_clock::time_point now);

// A window gained or lost the focus (a destroyed window counts as lost): the increment that comes
// out is appended when the data folder is known. A poisoned lock does nothing.
void note_usage_focus(UsageClock& clock, const std::string& label, bool focused,
                      const std::optional<std::filesystem::path>& data_dir);

// Closes the current increment of the open stretch and appends it.
void flush_usage(UsageClock& clock, const std::optional<std::filesystem::path>& data_dir);
void flush_usage(const fw::App& app);  // nothing without a registered clock

// The usage part of the run events: focus gained and lost, windows destroyed, the loop's exit.
// Main thread; without a registered clock it does nothing.
void on_usage_event(const fw::App& app, const fw::RunEvent& event);

// Starts the thread that flushes every 60 seconds. It ends only with the process (or, in a
// process that builds several applications, once the clock it flushes is gone). A thread that
// cannot be started ends the process.
void start_usage_flush_thread(const fw::App& app);

}  // namespace corvella::apphost
