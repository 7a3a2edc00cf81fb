/*
 * Folds raw usage lines from "usage.part.jsonl" into one record per UTC day and app, and merges
 * them into the taken list. That list is written as a state file before the part file is removed.
 * Record ids come from each day's first line, so folding the same file twice adds nothing.
 * read_usage_records reads the taken list back, keeping only records from the last 30 days.
 */
#include "records/usage_records.h"

#include <algorithm>
#include <limits>

#include "base/encoding.h"
#include "base/json_strict.h"
#include "base/record_files.h"
#include "base/state_files.h"
#include "records/crash_record.h"

namespace corvella::core {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t kKeepMs = 2592000000;  // 30 days
constexpr std::uint64_t kFutureSlackMs = 60000;
constexpr std::uint64_t kMaxLineMs = 21600000;  // six hours
constexpr std::uint64_t kDayMs = 86400000;
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// This saturates at the maximum so that tests such as at + 30 days cannot wrap to a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kU64Max - b ? kU64Max : a + b;
}

// Calls `each` with every text between line feeds, the last one included.
template <class Each>
void for_each_line(std::string_view text, Each each) {
  std::size_t start = 0;
  // `<=` yields a final piece even for empty text or a trailing line feed, so "a\nb\n" gives "a",
  // "b" and "". Empty pieces fail to parse and are skipped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(start, end - start));
    start = end + 1;
  }
}

std::optional<json> read_object(std::string_view line) {
  auto parsed = parse_json_strict(line, std::numeric_limits<std::size_t>::max());
  if (!parsed || !parsed.value().is_object()) return std::nullopt;
  return std::move(parsed).value();
}

struct StretchLine {
  std::string app;
  std::uint64_t at = 0;
  std::uint64_t ms = 0;
  std::uint32_t v = 0;
};

std::optional<StretchLine> parse_stretch_line(std::string_view text) {
  auto object = read_object(text);
  if (!object) return std::nullopt;
  RecordReader reader(*object, {"app", "at", "ms", "v"});
  auto app = reader.string("app");
  auto at = reader.u64("at");
  auto ms = reader.u64("ms");
  auto v = reader.u32("v");
  // The optionals below are dereferenced only after finish() has succeeded.
  if (!reader.finish()) return std::nullopt;
  return StretchLine{std::move(*app), *at, *ms, *v};
}

// Accumulator for one (day, app) pair. Its id is fixed by the first line seen, and later lines
// only add to it.
struct DayTotal {
  std::uint64_t day = 0;
  std::string app;
  std::string id;
  std::uint64_t total_ms = 0;
  std::uint64_t latest_at = 0;
  std::uint64_t visits = 0;
};

}  // namespace

nlohmann::ordered_json usage_record_object(const UsageRecord& record) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["id"] = record.id;
  object["at"] = record.at;
  if (record.app) object["app"] = *record.app;
  object["seconds"] = record.seconds;
  object["visits"] = record.visits;
  return object;
}

std::optional<UsageRecord> parse_usage_record(std::string_view line) {
  auto object = read_object(line);
  if (!object) return std::nullopt;
  RecordReader reader(*object, {"id", "at", "app", "seconds", "visits"});
  UsageRecord record;
  auto id = reader.string("id");
  auto at = reader.u64("at");
  auto app = reader.optional("app", read_string);
  auto seconds = reader.u64("seconds");
  auto visits = reader.u32("visits");
  if (!reader.finish()) return std::nullopt;
  return UsageRecord{std::move(*id), *at, std::move(app), *seconds, *visits};
}

std::vector<UsageRecord> read_usage_records(std::string_view text, std::uint64_t now_ms) {
  std::vector<UsageRecord> records;
  for_each_line(text, [&](std::string_view line) {
    auto record = parse_usage_record(line);
    // A record is kept while at + 30 days >= now, so a record exactly 30 days old survives.
    if (record && saturating_add(record->at, kKeepMs) >= now_ms)
      records.push_back(std::move(*record));
  });
  return records;
}

Status<std::string> write_taken_records(const std::filesystem::path& data_dir,
                                        const std::vector<UsageRecord>& records) {
  const auto target = data_dir / kUsageTakenFile;
  // An empty list removes the file instead of leaving an empty one.
  if (records.empty()) return remove_if_present(target);
  std::string text;
  for (const auto& record : records) text += write_json_compact(usage_record_object(record)) + "\n";
  return write_state_file(target, text);
}

Status<std::string> fold_usage_part(const std::filesystem::path& data_dir,
                                    std::vector<UsageRecord>& taken, std::uint64_t now_ms) {
  const auto part_path = data_dir / kUsagePartFile;
  std::vector<DayTotal> totals;
  for_each_line(read_text_or_empty(part_path), [&](std::string_view text) {
    auto line = parse_stretch_line(text);
    if (!line) return;
    auto app = report_app_name(line->app);
    if (!app) return;
    // Lines more than a minute ahead of now or older than 30 days are dropped, as are lines whose
    // v is neither 0 nor 1.
    if (line->at > saturating_add(now_ms, kFutureSlackMs)) return;
    if (saturating_add(line->at, kKeepMs) < now_ms || line->v > 1) return;
    // A single line counts for at most six hours.
    const std::uint64_t ms = std::min(line->ms, kMaxLineMs);
    // Days count from the epoch in UTC. For example at = 90000000 falls on day 1.
    const std::uint64_t day = line->at / kDayMs;
    auto total = std::find_if(totals.begin(), totals.end(), [&](const DayTotal& open) {
      return open.day == day && open.app == *app;
    });
    if (total == totals.end()) {
      // The id comes from the day's first line as written, so folding the same file again
      // gives the same ids.
      std::string id =
          record_id(*app + "|" + std::to_string(line->at) + "|" + std::to_string(line->ms));
      totals.push_back(DayTotal{day, *app, std::move(id), ms, line->at, line->v});
    } else {
      total->total_ms += ms;
      total->latest_at = std::max(total->latest_at, line->at);
      total->visits += line->v;
    }
  });

  for (const auto& total : totals) {
    // Totals under one second are dropped. Seconds are truncated, so 2500 ms becomes 2.
    if (total.total_ms < 1000) continue;
    // This skip is what makes a second fold of the same part file add no duplicates.
    const bool known = std::any_of(taken.begin(), taken.end(), [&](const UsageRecord& record) {
      return record.id == total.id;
    });
    if (known) continue;
    // The sum of visits can exceed the 32-bit field, so it is clamped.
    const auto visits =
        std::min<std::uint64_t>(total.visits, std::numeric_limits<std::uint32_t>::max());
    taken.push_back(UsageRecord{total.id, total.latest_at, total.app, total.total_ms / 1000,
                                static_cast<std::uint32_t>(visits)});
  }
  // New records are appended at the end, so dropping from the front keeps the last 200.
  if (taken.size() > kMaxTakenUsageRecords)
    taken.erase(taken.begin(), taken.end() - static_cast<std::ptrdiff_t>(kMaxTakenUsageRecords));

  // If the write fails the part file stays, and the next fold reads it again.
  CORVELLA_TRY_STATUS(write_taken_records(data_dir, taken));
  (void)remove_if_present(part_path);
  return ok();
}

}  // namespace corvella::core
