// Reading the crash log: each line cleaned into a record with an id from its content, the native
// echo of a panic dropped, repeats folded into one record with a count, the newest 20 kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "records/crash_record.h"

namespace corvella::core {

inline constexpr std::size_t kMaxCrashRecords = 20;

// One line as a cleaned record with its id recomputed, or nothing when the line is unreadable or
// breaks a rule that drops it (kind, time window).
std::optional<CrashRecord> parse_crash_line(std::string_view line, std::uint64_t now_ms);

// kind|process|what|app (only without frames)|up to four frame texts joined by '|'.
std::string crash_signature(const CrashRecord& record);

// 16 hexadecimal digits of the FNV-1a hash of "at|signature".
std::string crash_record_id(const CrashRecord& record);

// The records a native or frameless echo may stand beside: panics, and crashes with frames.
std::vector<CrashRecord> duplicate_candidates(const std::vector<CrashRecord>& records);

// False for a frameless "crash" less than 15 s from a "crash" candidate, and for a
// "native_crash" less than 15 s from a "panic" or "crash" candidate.
bool keep_crash_record(const std::vector<CrashRecord>& candidates, const CrashRecord& record);

// Every readable line, in ascending time, echoes dropped, repeats merged, at most the 20 newest.
std::vector<CrashRecord> read_crash_log(std::string_view text, std::uint64_t now_ms);

// Writes the records as a state file (write_state_file: a temporary file of this write's own,
// renamed over the log); with no record removes the log (a missing one is no failure). The error is
// the operating system's message.
Status<std::string> rewrite_crash_log(const std::filesystem::path& path,
                                      const std::vector<CrashRecord>& records);

// The record as the launcher receives it: the log line's members and "fingerprint", the
// signature text.
nlohmann::ordered_json crash_answer_item(const CrashRecord& record);

}  // namespace corvella::core
