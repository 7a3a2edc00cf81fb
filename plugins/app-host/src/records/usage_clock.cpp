/*
 * Keeps foreground time. Each focus change, periodic flush or exit runs a change on the clock's
 * locked ForegroundStretch. Any increment the change gives back is appended as a usage line in the
 * data folder once the lock is released. Stretch times are milliseconds from the clock's
 * steady-clock start, so changes to the wall clock do not move them. The run-event listener and
 * the flush thread both go through change_stretch, so their changes to the stretch happen one at a
 * time.
 */
#include "records/usage_clock.h"

#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "base/named_thread.h"
#include "base/panic.h"
#include "base/unix_time.h"
#include "records/crash_record.h"

namespace corvella::apphost {
namespace {

constexpr auto kFlushEvery = std::chrono::seconds(60);

void append_increment(const std::optional<core::UsageIncrement>& increment,
                      const std::optional<std::filesystem::path>& data_dir) {
  // No increment, or no data folder, means nothing is written, but the stretch has already been
  // changed either way.
  if (!increment || !data_dir) return;
  core::append_usage_line(*data_dir, core::usage_app_of_label(increment->label),
                          core::unix_time_ms(), increment->ms, increment->fresh);
}

// The stretch is changed under the clock lock; the file is written after it is released.
template <class Change>
void change_stretch(UsageClock& clock, const std::optional<std::filesystem::path>& data_dir,
                    Change change) {
  const std::uint64_t now = usage_clock_ms(clock, std::chrono::steady_clock::now());
  std::optional<core::UsageIncrement> increment;
  {
    auto held = clock.stretch.lock();
    // A poisoned lock returns here without touching the stretch or the file.
    if (!held) return;
    increment = change(held.value().get(), now);
  }
  append_increment(increment, data_dir);
}

}  // namespace

std::uint64_t usage_clock_ms(const UsageClock& clock, std::chrono::steady_clock::time_point now) {
  // A time at or before the start answers 0 rather than a negative span. For example, 1.5 s after
  // the start answers 1500.
  if (now <= clock.started) return 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - clock.started);
  return static_cast<std::uint64_t>(elapsed.count());
}

void note_usage_focus(UsageClock& clock, const std::string& label, bool focused,
                      const std::optional<std::filesystem::path>& data_dir) {
  change_stretch(clock, data_dir, [&](core::ForegroundStretch& stretch, std::uint64_t now) {
    return core::switch_stretch(stretch, label, focused, now);
  });
}

void flush_usage(UsageClock& clock, const std::optional<std::filesystem::path>& data_dir) {
  change_stretch(clock, data_dir, [](core::ForegroundStretch& stretch, std::uint64_t now) {
    return core::extend_stretch(stretch, now);
  });
}

void flush_usage(const fw::App& app) {
  if (auto clock = app.state<UsageClock>()) flush_usage(*clock, app.paths().app_data_dir());
}

void on_usage_event(const fw::App& app, const fw::RunEvent& event) {
  using Kind = fw::RunEvent::Kind;
  if (event.kind == Kind::Exit) {
    // Exit closes the open stretch's current increment, so the time up to the end is written.
    flush_usage(app);
    return;
  }
  if (event.kind != Kind::WindowFocused && event.kind != Kind::WindowUnfocused &&
      event.kind != Kind::WindowDestroyed)
    return;
  auto clock = app.state<UsageClock>();
  if (!clock) return;
  // Focus loss and window destruction both pass focused as false.
  note_usage_focus(*clock, event.label, event.kind == Kind::WindowFocused,
                   app.paths().app_data_dir());
}

void start_usage_flush_thread(const fw::App& app) {
  // The thread holds the clock weakly and no application handle, so it never keeps an
  // application alive.
  std::weak_ptr<UsageClock> weak_clock = app.state<UsageClock>();
  fw::PathResolver paths = app.paths();
  auto started = fw::spawn_named_thread("usage flush", [weak_clock, paths] {
    for (;;) {
      // The thread sleeps before its first flush, so the first write comes 60 seconds after start.
      std::this_thread::sleep_for(kFlushEvery);
      auto clock = weak_clock.lock();
      // Once the clock is gone, the thread ends.
      if (!clock) return;
      flush_usage(*clock, paths.app_data_dir());
    }
  });
  if (!started) core::panic(started.error());
}

}  // namespace corvella::apphost
