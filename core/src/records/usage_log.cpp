/*
 * Tracks the one window whose foreground time is being counted and cuts the elapsed time into
 * increments. switch_stretch runs on each focus change and extend_stretch runs periodically; both
 * move `last` forward so no span is counted twice. Increments then become "usage.jsonl" lines
 * through append_usage_line.
 */
#include "records/usage_log.h"

#include "base/json_strict.h"
#include "base/record_files.h"
#include "records/crash_record.h"

namespace corvella::core {
namespace {

// A gap over 2 minutes between accountings is discarded rather than counted.
constexpr std::uint64_t kMaxGapMs = 120000;
// Once a stretch is over 2 hours old it yields nothing more until a focus change opens a new one.
constexpr std::uint64_t kMaxStretchMs = 7200000;

void open_stretch(ForegroundStretch& stretch, std::optional<std::string> label, std::uint64_t now) {
  stretch.label = std::move(label);
  stretch.start = now;
  stretch.last = now;
  stretch.fresh = true;
}

}  // namespace

std::optional<UsageIncrement> extend_stretch(ForegroundStretch& stretch, std::uint64_t now) {
  if (!stretch.label) return std::nullopt;
  // A clock that went backwards gives a gap of 0, so nothing is counted, although `last` still
  // moves to `now`.
  const std::uint64_t gap = now > stretch.last ? now - stretch.last : 0;
  stretch.last = now;
  const std::uint64_t age = now > stretch.start ? now - stretch.start : 0;
  // Example: start 0, last 60000, now 90000 gives a gap of 30000 and an age of 90000, so the
  // increment is 30000 ms.
  if (gap == 0 || gap > kMaxGapMs || age > kMaxStretchMs) return std::nullopt;
  UsageIncrement increment{*stretch.label, gap, stretch.fresh};
  stretch.fresh = false;
  return increment;
}

std::optional<UsageIncrement> switch_stretch(ForegroundStretch& stretch, std::string_view label,
                                             bool focused, std::uint64_t now) {
  const bool counted = stretch.label && *stretch.label == label;
  // If the counted window's own time is ignored here, its pending time is never counted.
  if (focused == counted) return std::nullopt;  // a repeated gain, or another window's loss
  // The old stretch's pending time is taken before the stretch is replaced, since reopening resets
  // `last`.
  auto increment = extend_stretch(stretch, now);
  if (focused) {
    open_stretch(stretch, std::string(label), now);
  } else {
    open_stretch(stretch, std::nullopt, now);
  }
  return increment;
}

std::string write_stretch_line(std::string_view app, std::uint64_t at, std::uint64_t ms,
                               bool fresh) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line["app"] = std::string(app);
  line["at"] = at;
  line["ms"] = ms;
  // v is 1 only for the first increment of a stretch, which fold_usage_part counts as a visit.
  line["v"] = fresh ? 1 : 0;
  return write_json_compact(line) + "\n";
}

void append_usage_line(const std::filesystem::path& data_dir, std::string_view app,
                       std::uint64_t at, std::uint64_t ms, bool fresh) {
  // Names that report_app_name refuses produce no line at all.
  auto name = report_app_name(app);
  if (!name) return;
  append_line_capped(data_dir / kUsageLogFile, write_stretch_line(*name, at, ms, fresh),
                     AppendLine{kUsageLogCapBytes, 0666, false});
}

}  // namespace corvella::core
