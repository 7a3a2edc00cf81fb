// Crash records: one crash as one JSON line of the crash log, how a line is appended safely from
// any thread, and the small rules the capture and the reading share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/panic.h"

namespace corvella::core {

inline constexpr const char* kCrashLogFile = "crashes.jsonl";
// A log larger than this takes no further line (one of exactly this size still does).
inline constexpr std::uintmax_t kCrashLogCapBytes = 65536;
inline constexpr std::uint32_t kMaxCrashCount = 9999;

// The eight kinds a record may have; the shell itself writes "panic", "native_crash" and
// "web_process".
bool is_crash_kind(std::string_view kind);

struct CrashFrame {
  std::optional<std::string> function;  // a name, or a source file name and line joined by ':'
  std::optional<std::string> module;
  std::optional<std::uint32_t> line;
  std::optional<std::uint64_t> offset;

  bool operator==(const CrashFrame&) const = default;
};

struct CrashRecord {
  std::string id;  // empty when written by a capture; the reader recomputes it
  std::uint64_t at = 0;
  std::string kind;
  std::optional<std::string> what;
  std::optional<std::string> version;
  std::optional<std::string> os;
  std::string process = "main";  // "main", "web" or "other"
  std::optional<std::string> app;
  std::optional<bool> foreground;
  std::vector<CrashFrame> frames;  // innermost first
  std::uint32_t count = 1;

  bool operator==(const CrashRecord&) const = default;
};

// A record of that kind and time, process "main", count 1 and nothing else.
CrashRecord new_crash_record(std::string_view kind, std::uint64_t at);

// The record as a compact JSON object in the log's member order, leaving out what is absent,
// an empty frame list and a count of 1.
nlohmann::ordered_json crash_record_object(const CrashRecord& record);

// crash_record_object as text, followed by one line feed.
std::string write_crash_line(const CrashRecord& record);

// The record of a panic: what "Panic" (the message is not kept) and, when the location is known,
// one frame whose function is the plain file name, ':' and the line (absent when the file name is
// not plain), whose module is the path unchanged and whose line is the line. A panic without a
// location (an uncaught exception) gets a frame per backtrace address instead: the symbol as
// function when there is one, the object's plain file name as module, and the offset.
CrashRecord panic_crash_record(std::uint64_t at, const std::optional<PanicLocation>& location,
                               const std::vector<CodeAddress>& backtrace = {});

// Set once at start-up; before that nothing can be appended.
struct CrashLogSettings {
  std::filesystem::path path;     // the data folder joined with "crashes.jsonl"
  std::string version;            // the shell version, "0.3.4"
  std::optional<std::string> os;  // read_os_version at start-up
};

// Sets the process's settings when none are set yet; answers whether this call set them.
bool set_crash_log_settings(CrashLogSettings settings);
// The process's settings, or nullptr before they are set. Read without a lock.
const CrashLogSettings* crash_log_settings();

// The crash log's turn. Every appender but the fatal-signal handler (which may take no lock) and
// every rewrite by the crash commands take it, so a line appended while the log is read and
// replaced is never lost. Recursive, so that a panic raised on the thread that holds the turn
// still gets its record written.
std::unique_lock<std::recursive_mutex> crash_log_turn();

// Completes the record (an absent version and os from the settings) and appends it with a data
// flush in the log's turn, unless the log is above its cap. Failures drop the record silently.
void append_crash_record_to(const CrashLogSettings& settings, CrashRecord record);
// The same with the process's settings; dropped when they are not set.
void append_crash_record(CrashRecord record);

// The line a fatal-signal handler writes starts with this prefix: the compact JSON members
// "kind" "native_crash", "process" "main", "what" the signal name and "version" the version's
// digits and dots (every other character removed, so nothing needs escaping), then the member
// name "at" and its colon, the object left open. The handler adds the time in seconds, "000}"
// and a line feed.
std::string native_crash_prefix(std::string_view signal_name, std::string_view version);

// The digits of VERSION_ID in the text of "/etc/os-release": the value after the first line feed
// followed by "VERSION_ID=", up to the next line feed, with every non-digit removed from both ends.
// Absent without such a line (a VERSION_ID on the very first line is not found).
std::optional<std::string> os_version_from_release(std::string_view release_text);
// os_version_from_release of "/etc/os-release"; absent when the file cannot be read as UTF-8.
std::optional<std::string> read_os_version();

// From the first ASCII digit, at most 20 characters of digits and dots, trailing dots removed.
// Absent for an absent input or one without digits.
std::optional<std::string> clean_version(const std::optional<std::string>& text);

// The last component after '/', '\' or '!' when it is 1 to 80 bytes of ASCII letters, digits
// and "._+-"; otherwise absent.
std::optional<std::string> sanitize_file_name(const std::optional<std::string>& path);

// The name an app is written under: "built" for user-made apps ("u-...") and for "built", the
// text itself for any other valid app slug ("launcher" among them), absent otherwise.
std::optional<std::string> report_app_name(std::string_view app);

// The app a window stands for: the label of an app window, the slug of a tool window
// ("_tool-" + slug), "launcher" for every other label beginning with '_'.
std::string usage_app_of_label(std::string_view label);

}  // namespace corvella::core
