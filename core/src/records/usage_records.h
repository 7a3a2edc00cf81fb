// Usage records: the raw foreground increments folded into one record per app and UTC day, and
// the list of records handed to the launcher but not yet confirmed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace corvella::core {

inline constexpr const char* kUsagePartFile = "usage.part.jsonl";
inline constexpr const char* kUsageTakenFile = "usage.taken.jsonl";
inline constexpr std::size_t kMaxTakenUsageRecords = 200;

struct UsageRecord {
  std::string id;        // 16 lower-case hexadecimal digits
  std::uint64_t at = 0;  // the latest line of the day
  std::optional<std::string> app;
  std::uint64_t seconds = 0;
  std::uint32_t visits = 0;

  bool operator==(const UsageRecord&) const = default;
};

// {"id","at","app" (only when present),"seconds","visits"}, compact.
nlohmann::ordered_json usage_record_object(const UsageRecord& record);

// One line of the taken list: "id", "at", "seconds" and "visits" required, "app" a text, null or
// missing, other members ignored; a repeated member or a wrong type makes it unreadable.
std::optional<UsageRecord> parse_usage_record(std::string_view line);

// Every readable line in file order, without records more than 30 days older than now.
std::vector<UsageRecord> read_usage_records(std::string_view text, std::uint64_t now_ms);

// Writes the records as the state file "usage.taken.jsonl" (write_state_file); with no record
// removes "usage.taken.jsonl" (a missing one is no failure). The error is the operating
// system's message.
Status<std::string> write_taken_records(const std::filesystem::path& data_dir,
                                        const std::vector<UsageRecord>& records);

// Folds "usage.part.jsonl" into the taken list: day totals per (UTC day, app) become records
// (under one second dropped, ids already taken skipped), the list keeps its newest 200, is
// written, and only then is the part file removed (a failure of that removal is ignored, since a
// second fold gives the same ids).
Status<std::string> fold_usage_part(const std::filesystem::path& data_dir,
                                    std::vector<UsageRecord>& taken, std::uint64_t now_ms);

}  // namespace corvella::core
