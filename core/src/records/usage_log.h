// Foreground time: the open stretch of the window that has the focus, cut into increments that
// become lines of "usage.jsonl".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

inline constexpr const char* kUsageLogFile = "usage.jsonl";
// A log larger than this takes no further line (one of exactly this size still does).
inline constexpr std::uintmax_t kUsageLogCapBytes = 262144;

// Times are clock times: milliseconds since the usage clock started.
struct ForegroundStretch {
  std::optional<std::string> label;  // the window being counted; absent when none is
  std::uint64_t start = 0;
  std::uint64_t last = 0;  // time is accounted up to here
  bool fresh = true;       // no increment produced yet

  bool operator==(const ForegroundStretch&) const = default;
};

struct UsageIncrement {
  std::string label;
  std::uint64_t ms = 0;
  bool fresh = false;  // the stretch's flag before this increment: the first one is a visit

  bool operator==(const UsageIncrement&) const = default;
};

// Time since the last accounting, when the gap is 1 ms to 2 minutes and the stretch is at most
// two hours old; a longer gap (a late flush, a suspended machine) is not counted. `last` moves to
// `now` in every case.
std::optional<UsageIncrement> extend_stretch(ForegroundStretch& stretch, std::uint64_t now);

// A window gained (`focused`) or lost the focus: the counted window's pending time comes out
// when the focus moves away from it, and a newly focused window opens a fresh stretch.
std::optional<UsageIncrement> switch_stretch(ForegroundStretch& stretch, std::string_view label,
                                             bool focused, std::uint64_t now);

// One "usage.jsonl" line: {"app":..,"at":..,"ms":..,"v":0|1} and a line feed.
std::string write_stretch_line(std::string_view app, std::uint64_t at, std::uint64_t ms,
                               bool fresh);

// Appends one line under report_app_name of `app` (nothing for a name it refuses), unless the log
// is above its cap. No flush to disk; failures drop the line silently.
void append_usage_line(const std::filesystem::path& data_dir, std::string_view app,
                       std::uint64_t at, std::uint64_t ms, bool fresh);

}  // namespace corvella::core
