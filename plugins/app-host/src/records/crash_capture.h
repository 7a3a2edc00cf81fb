// Putting crashes into the crash log: the panic hook, the fatal-signal handler and the watcher of
// each window's web-content process.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>

#include "application/application.h"
#include "records/crash_record.h"
#include "shell/shell_version.h"

namespace corvella::apphost {

// Run once early in the set-up, only when the data folder is known: creates the folder, sets the
// crash log settings (the first ones stay), chains the panic hook (on every run), makes uncaught
// exceptions panics, gives the calling thread an alternate signal stack and installs the handler
// of SIGSEGV, SIGABRT, SIGBUS, SIGILL and SIGFPE (only on the run that set its state). Other
// threads get their alternate stacks where they start (core::ensure_alternate_signal_stack).
void install_crash_capture(const std::filesystem::path& data_dir,
                           const core::ShellVersion& version);

// The panic hook's own work: a "panic" record, appended before the previous hook runs.
void on_panic(const core::PanicInfo& info);

// Main thread, when the labelled window's web-content process has ended: records a
// "web_process" crash unless the ending was asked for.
void record_web_process_end(const fw::App& app, const std::string& label,
                            WebKitWebProcessTerminationReason reason);

// What the watcher records for the labelled window; `foreground` is whether the window had the
// focus (absent when it is gone). Absent when the ending was asked for.
std::optional<core::CrashRecord> web_process_crash_record(WebKitWebProcessTerminationReason reason,
                                                          const std::string& label,
                                                          std::optional<bool> foreground,
                                                          std::uint64_t at);

}  // namespace corvella::apphost
