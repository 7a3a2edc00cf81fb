/*
 * Turns the crash log, one JSON object per line, into cleaned records and back. read_crash_log
 * sends each line through parse_crash_line, which type-checks the members, cleans them and
 * recomputes the id. It then sorts the records by time and drops echoes, judged by
 * keep_crash_record against duplicate_candidates. Repeats with an equal version and
 * crash_signature fold into the earlier record's count. rewrite_crash_log writes records with
 * write_crash_line, and crash_answer_item adds the signature as the fingerprint.
 */
#include "records/crash_log.h"

#include <algorithm>
#include <limits>

#include "base/ascii.h"
#include "base/encoding.h"
#include "base/json_strict.h"
#include "base/record_files.h"
#include "base/state_files.h"

namespace corvella::core {
namespace {

using json = nlohmann::json;

// While parsing, records older than 30 days or more than a day ahead of now are dropped.
constexpr std::uint64_t kPastWindowMs = 2592000000;  // 30 days
constexpr std::uint64_t kFutureWindowMs = 86400000;  // one day
// A native or frameless crash this close to a candidate is taken as that candidate's echo.
constexpr std::uint64_t kEchoWindowMs = 15000;
constexpr std::uint64_t kMergeWindowMs = 86400000;
constexpr std::size_t kMaxFrames = 32;
constexpr std::size_t kMaxFunctionChars = 160;
constexpr std::size_t kMaxWhatBytes = 96;

// A member read from the line: absent, or present with a value of the wanted type. A wrong type
// drops the whole line.
template <class T>
struct Member {
  // Set only when the member is present, not an allowed null, and rejected by read.
  bool bad = false;
  std::optional<T> value;
};

template <class T, class Read>
Member<T> read_member(const json& object, const char* name, bool nullable, Read read) {
  auto found = object.find(name);
  if (found == object.end()) return {};
  // In a non-nullable member, a null goes on to read and counts only if read accepts it.
  if (nullable && found->is_null()) return {};
  auto value = read(*found);
  if (!value) return {true, std::nullopt};
  return {false, std::move(value).value()};
}

Member<std::string> text_member(const json& object, const char* name, bool nullable) {
  return read_member<std::string>(object, name, nullable, read_string);
}

std::optional<std::string> clean_what(std::optional<std::string> what) {
  // A bad what leaves the record without one instead of dropping the line. Example: "TypeError"
  // stays, while "1x" or "a b" becomes absent.
  if (!what || what->empty() || what->size() > kMaxWhatBytes) return std::nullopt;
  if (!is_ascii_alpha(what->front())) return std::nullopt;
  for (char c : *what) {
    if (!(is_ascii_alphanumeric(c) || c == '.' || c == '_' || c == '$' || c == '-'))
      return std::nullopt;
  }
  return what;
}

bool is_function_char(char c) {
  static constexpr std::string_view kMarks = "_$.:<>&*~, ()[]{}#=+-";
  return is_ascii_alphanumeric(c) || kMarks.find(c) != std::string_view::npos;
}

// Cut to 160 characters, then every character must be allowed. All allowed characters are
// ASCII, so a non-ASCII byte among the first 160 characters fails the text, and once 160 ASCII
// bytes were accepted the cut has been reached.
std::optional<std::string> clean_function(std::optional<std::string> function) {
  if (!function || function->empty()) return std::nullopt;
  const std::size_t kept = std::min(function->size(), kMaxFunctionChars);
  for (std::size_t i = 0; i < kept; ++i)
    if (!is_function_char((*function)[i])) return std::nullopt;
  function->resize(kept);
  return function;
}

std::optional<CrashFrame> read_frame(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto function = text_member(value, "function", true);
  auto module = text_member(value, "module", true);
  auto line = read_member<std::uint32_t>(value, "line", true, read_u32);
  auto offset = read_member<std::uint64_t>(value, "offset", true, read_u64);
  if (function.bad || module.bad || line.bad || offset.bad) return std::nullopt;
  CrashFrame frame;
  // Cleaning can blank the function or module without failing the frame; such frames are removed
  // later, in parse_crash_line.
  frame.function = clean_function(std::move(function.value));
  frame.module = sanitize_file_name(module.value);
  frame.line = line.value;
  frame.offset = offset.value;
  return frame;
}

bool within_time_window(std::uint64_t at, std::uint64_t now_ms) {
  // A zero time is never inside the window, and this also rejects a missing at.
  if (at == 0) return false;
  // Both bounds saturate. Example: now = 3,000,000,000 gives a window from 408,000,000 to
  // 3,086,400,000.
  const std::uint64_t earliest = now_ms > kPastWindowMs ? now_ms - kPastWindowMs : 0;
  const std::uint64_t latest = now_ms > std::numeric_limits<std::uint64_t>::max() - kFutureWindowMs
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : now_ms + kFutureWindowMs;
  return at >= earliest && at <= latest;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

std::string frame_text(const CrashFrame& frame) {
  if (frame.function) return *frame.function;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string offset;
  std::uint64_t value = frame.offset.value_or(0);
  // do-while, so offset 0 still prints "0". Module "a.dll" with offset 4096 gives "a.dll+1000",
  // and a frame with no offset gives the module + "+0".
  do {
    offset.insert(offset.begin(), kHex[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return frame.module.value_or("") + "+" + offset;
}

}  // namespace

std::optional<CrashRecord> parse_crash_line(std::string_view line, std::uint64_t now_ms) {
  auto parsed = parse_json_strict(line, std::numeric_limits<std::size_t>::max());
  if (!parsed || !parsed.value().is_object()) return std::nullopt;
  const json& object = parsed.value();

  auto id = text_member(object, "id", false);
  auto kind = text_member(object, "kind", false);
  auto at = read_member<std::uint64_t>(object, "at", false, read_u64);
  auto what = text_member(object, "what", true);
  auto version = text_member(object, "version", true);
  auto os = text_member(object, "os", true);
  auto process = text_member(object, "process", false);
  auto app = text_member(object, "app", true);
  auto foreground = read_member<bool>(object, "foreground", true, read_bool);
  auto count = read_member<std::uint32_t>(object, "count", false, read_u32);
  // A member of the wrong type drops the whole line, while an absent one only leaves the field
  // empty. The line's own id is type-checked but replaced below.
  if (id.bad || kind.bad || at.bad || what.bad || version.bad || os.bad || process.bad || app.bad ||
      foreground.bad || count.bad)
    return std::nullopt;

  std::vector<CrashFrame> frames;
  if (auto listed = object.find("frames"); listed != object.end()) {
    if (!listed->is_array()) return std::nullopt;
    // Every listed frame must be an object of the right member types; only the first 32 stay.
    for (std::size_t i = 0; i < listed->size(); ++i) {
      auto frame = read_frame((*listed)[i]);
      if (!frame) return std::nullopt;
      // Frames past 32 are still validated, so a bad 40th frame drops the line.
      if (i < kMaxFrames) frames.push_back(std::move(*frame));
    }
  }

  CrashRecord record;
  record.kind = kind.value.value_or("");
  if (!is_crash_kind(record.kind)) return std::nullopt;
  record.at = at.value.value_or(0);
  // A missing at reads as 0 and fails the window.
  if (!within_time_window(record.at, now_ms)) return std::nullopt;
  record.what = clean_what(std::move(what.value));
  record.version = clean_version(version.value);
  record.os = clean_version(os.value);
  record.process = process.value.value_or("other");
  // A process other than main or web, or none at all, is stored as "other".
  if (record.process != "main" && record.process != "web") record.process = "other";
  if (app.value) record.app = report_app_name(*app.value);
  record.foreground = foreground.value;
  // Runs after the 32-frame cut, so a record can end with fewer frames than it listed.
  std::erase_if(frames, [](const CrashFrame& frame) { return !frame.function && !frame.module; });
  record.frames = std::move(frames);
  // A missing or zero count becomes 1.
  record.count = std::clamp<std::uint32_t>(count.value.value_or(0), 1, kMaxCrashCount);
  // Computed last, from the cleaned fields, so lines with the same at and signature share an id.
  record.id = crash_record_id(record);
  return record;
}

std::string crash_signature(const CrashRecord& record) {
  // The app counts only when no frame identifies the crash. Example: kind "crash", process "web",
  // no what, and frames f1 and f2 give "crash|web|||f1|f2".
  std::string signature = record.kind + "|" + record.process + "|" + record.what.value_or("") +
                          "|" + (record.frames.empty() ? record.app.value_or("") : "") + "|";
  // Only the top four frames count, so crashes that differ deeper down share a signature.
  const std::size_t shown = std::min<std::size_t>(record.frames.size(), 4);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) signature += "|";
    signature += frame_text(record.frames[i]);
  }
  return signature;
}

std::string crash_record_id(const CrashRecord& record) {
  // Including at gives repeats of one crash at different times different ids.
  return record_id(std::to_string(record.at) + "|" + crash_signature(record));
}

std::vector<CrashRecord> duplicate_candidates(const std::vector<CrashRecord>& records) {
  std::vector<CrashRecord> candidates;
  for (const auto& record : records) {
    // Copies of panics and framed crashes. Frameless and native crashes are never candidates, so
    // no record is compared against itself.
    if (record.kind == "panic" || (record.kind == "crash" && !record.frames.empty()))
      candidates.push_back(record);
  }
  return candidates;
}

bool keep_crash_record(const std::vector<CrashRecord>& candidates, const CrashRecord& record) {
  auto near_one_of = [&](std::initializer_list<std::string_view> kinds) {
    return std::any_of(candidates.begin(), candidates.end(), [&](const CrashRecord& candidate) {
      return std::find(kinds.begin(), kinds.end(), candidate.kind) != kinds.end() &&
             distance(candidate.at, record.at) < kEchoWindowMs;
    });
  };
  // Example: a panic at 1,000,000 ms and a native_crash at 1,010,000 ms are 10,000 ms apart, under
  // 15,000, so the native_crash is dropped.
  if (record.kind == "crash" && record.frames.empty()) return !near_one_of({"crash"});
  if (record.kind == "native_crash") return !near_one_of({"panic", "crash"});
  return true;
}

std::vector<CrashRecord> read_crash_log(std::string_view text, std::uint64_t now_ms) {
  std::vector<CrashRecord> records;
  std::size_t start = 0;
  // The <= makes text with no final newline still yield its last line. An empty final piece fails
  // to parse and is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (auto record = parse_crash_line(text.substr(start, end - start), now_ms))
      records.push_back(std::move(*record));
    start = end + 1;
  }
  // Stable, so lines with the same at keep their file order. The merge below relies on ascending
  // time.
  std::stable_sort(records.begin(), records.end(),
                   [](const CrashRecord& a, const CrashRecord& b) { return a.at < b.at; });

  // Candidates come from all records before any merging, so an echo is judged against every panic
  // and framed crash.
  const auto candidates = duplicate_candidates(records);
  std::vector<CrashRecord> merged;
  for (auto& record : records) {
    if (!keep_crash_record(candidates, record)) continue;
    const std::string signature = crash_signature(record);
    auto same = std::find_if(merged.begin(), merged.end(), [&](const CrashRecord& kept) {
      // record.at - kept.at cannot wrap, because merged holds only records that came earlier in
      // ascending order. A record joins the first kept record that matches.
      return kept.version == record.version && record.at - kept.at < kMergeWindowMs &&
             crash_signature(kept) == signature;
    });
    if (same == merged.end()) {
      merged.push_back(std::move(record));
    } else if (same->id != record.id) {
      // Summed in 64 bits, then capped at kMaxCrashCount.
      const std::uint64_t sum = std::uint64_t{same->count} + record.count;
      same->count = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, kMaxCrashCount));
    }
  }
  // Records are in ascending order, so erasing from the front keeps the 20 newest.
  if (merged.size() > kMaxCrashRecords)
    merged.erase(merged.begin(), merged.end() - static_cast<std::ptrdiff_t>(kMaxCrashRecords));
  return merged;
}

Status<std::string> rewrite_crash_log(const std::filesystem::path& path,
                                      const std::vector<CrashRecord>& records) {
  if (records.empty()) return remove_if_present(path);
  std::string text;
  for (const auto& record : records) text += write_crash_line(record);
  return write_state_file(path, text);
}

nlohmann::ordered_json crash_answer_item(const CrashRecord& record) {
  auto item = crash_record_object(record);
  // The fingerprint leaves out at, so unlike the id it is the same for every repeat of one crash.
  item["fingerprint"] = crash_signature(record);
  return item;
}

}  // namespace corvella::core
