/*
 * Builds crash records, turns each into one compact JSON line, and appends that line to the crash
 * log. A record comes from new_crash_record or panic_crash_record. append_crash_record fills in a
 * missing version and os from the settings, serializes the record, and appends it while holding
 * the process-wide recursive mutex. The settings are installed once through an atomic pointer and
 * are then read without a lock. The remaining functions are text rules shared by capture and
 * reading: version digits, os-release parsing, plain file names and the name an app is reported
 * under.
 */
#include "records/crash_record.h"

#include <array>
#include <atomic>

#include "apps/app_slug.h"
#include "base/ascii.h"
#include "base/json_strict.h"
#include "base/record_files.h"
#include "base/state_files.h"

namespace corvella::core {
namespace {

// The release file is a few hundred bytes of KEY=value lines on every distribution.
constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;

// is_crash_kind scans this table and compares bytes exactly, so "Panic" or "panic " is not a kind.
constexpr std::array<std::string_view, 8> kCrashKinds = {
    "panic", "crash", "native_crash", "anr", "low_memory", "init_failure", "web_process", "hang"};

// The only characters sanitize_file_name lets through: ASCII letters and digits plus the four
// punctuation marks.
bool is_plain_name_char(char c) {
  return is_ascii_alphanumeric(c) || c == '.' || c == '_' || c == '+' || c == '-';
}

// Null until the first successful set_crash_log_settings. After that it never changes, and the
// object it points to is never freed.
std::atomic<const CrashLogSettings*> installed_settings{nullptr};

}  // namespace

bool is_crash_kind(std::string_view kind) {
  for (auto known : kCrashKinds)
    if (known == kind) return true;
  return false;
}

CrashRecord new_crash_record(std::string_view kind, std::uint64_t at) {
  CrashRecord record;
  record.kind = std::string(kind);
  record.at = at;
  return record;
}

// ordered_json keeps insertion order, so the members appear in exactly this order in the log line.
nlohmann::ordered_json crash_record_object(const CrashRecord& record) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["id"] = record.id;
  object["at"] = record.at;
  object["kind"] = record.kind;
  if (record.what) object["what"] = *record.what;
  if (record.version) object["version"] = *record.version;
  if (record.os) object["os"] = *record.os;
  object["process"] = record.process;
  if (record.app) object["app"] = *record.app;
  if (record.foreground) object["foreground"] = *record.foreground;
  if (!record.frames.empty()) {
    auto frames = nlohmann::ordered_json::array();
    for (const auto& frame : record.frames) {
      nlohmann::ordered_json item = nlohmann::ordered_json::object();
      if (frame.function) item["function"] = *frame.function;
      if (frame.module) item["module"] = *frame.module;
      if (frame.line) item["line"] = *frame.line;
      if (frame.offset) item["offset"] = *frame.offset;
      frames.push_back(std::move(item));
    }
    object["frames"] = std::move(frames);
  }
  // Both 0 and 1 are left out, so a reader of the line cannot tell them apart.
  if (record.count >= 2) object["count"] = record.count;
  return object;
}

std::string write_crash_line(const CrashRecord& record) {
  return write_json_compact(crash_record_object(record)) + "\n";
}

CrashRecord panic_crash_record(std::uint64_t at, const std::optional<PanicLocation>& location,
                               const std::vector<CodeAddress>& backtrace) {
  CrashRecord record = new_crash_record("panic", at);
  record.what = "Panic";
  if (location) {
    CrashFrame frame;
    if (auto name = sanitize_file_name(location->file))
      frame.function = *name + ":" + std::to_string(location->line);
    frame.module = location->file;
    frame.line = location->line;
    record.frames.push_back(std::move(frame));
    // When a location is known, the backtrace is ignored entirely.
    return record;
  }
  for (const auto& address : backtrace) {
    CrashFrame frame;
    frame.function = address.symbol;
    // Unlike the location branch, the module here is the sanitized name, so an unplain object path
    // leaves module absent.
    frame.module = sanitize_file_name(address.object_path);
    frame.offset = address.offset;
    record.frames.push_back(std::move(frame));
  }
  return record;
}

bool set_crash_log_settings(CrashLogSettings settings) {
  auto* fresh = new CrashLogSettings(std::move(settings));
  const CrashLogSettings* expected = nullptr;
  // Never freed: signal handlers and detached threads may read the settings until the end.
  if (installed_settings.compare_exchange_strong(expected, fresh)) return true;
  delete fresh;
  return false;
}

const CrashLogSettings* crash_log_settings() { return installed_settings.load(); }

std::unique_lock<std::recursive_mutex> crash_log_turn() {
  // Never destroyed: a panic on a detached thread may append while the process exits.
  static auto* turn = new std::recursive_mutex;
  // The function-local static is initialized once, even when several threads make the first call
  // at the same time.
  return std::unique_lock(*turn);
}

void append_crash_record_to(const CrashLogSettings& settings, CrashRecord record) {
  // These must be filled before serializing, or the line would lack version and os.
  if (!record.version) record.version = settings.version;
  if (!record.os) record.os = settings.os;
  // Serializing before taking the turn keeps the lock held only for the file append itself.
  const std::string line = write_crash_line(record);
  auto turn = crash_log_turn();
  append_line_capped(settings.path, line, AppendLine{kCrashLogCapBytes, 0666, true});
}

void append_crash_record(CrashRecord record) {
  // Without installed settings the record is dropped silently.
  if (const CrashLogSettings* settings = crash_log_settings())
    append_crash_record_to(*settings, std::move(record));
}

std::string native_crash_prefix(std::string_view signal_name, std::string_view version) {
  std::string digits;
  // Only digits and dots are kept, with no escaping needed. For example "v0.3.4-rc1" becomes
  // "0.3.41".
  for (char c : version)
    if (is_ascii_digit(c) || c == '.') digits += c;
  // signal_name is inserted as is, so it must need no JSON escaping. The member order here is
  // kind, process, what, version, at.
  std::string prefix = R"({"kind":"native_crash","process":"main","what":")";
  prefix += signal_name;
  prefix += R"(","version":")";
  prefix += digits;
  prefix += R"(","at":)";
  return prefix;
}

std::optional<std::string> os_version_from_release(std::string_view release_text) {
  // The leading line feed means a key on the very first line is not matched, and neither is a
  // longer key such as "XVERSION_ID".
  constexpr std::string_view kKey = "\nVERSION_ID=";
  const auto found = release_text.find(kKey);
  if (found == std::string_view::npos) return std::nullopt;
  std::string_view value = release_text.substr(found + kKey.size());
  // For the line VERSION_ID="22.04", the value is "\"22.04\"", and trimming non-digits from both
  // ends gives "22.04". A value without any digit is returned as an empty string, not as absent.
  value = value.substr(0, value.find('\n'));
  while (!value.empty() && !is_ascii_digit(value.front())) value.remove_prefix(1);
  while (!value.empty() && !is_ascii_digit(value.back())) value.remove_suffix(1);
  return std::string(value);
}

std::optional<std::string> read_os_version() {
  auto text = read_utf8_file_capped("/etc/os-release", kMaxOsReleaseBytes);
  if (!text) return std::nullopt;
  return os_version_from_release(text.value());
}

std::optional<std::string> clean_version(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  const auto first = rest.find_first_of("0123456789");
  if (first == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(first);
  std::string cleaned;
  for (char c : rest) {
    // Copying stops at the first character that is not a digit or dot, or after 20 characters. For
    // example "v1.2.3-rc" becomes "1.2.3", and "1.2.x" becomes "1.2." before the trailing dot is
    // removed.
    if (cleaned.size() == 20 || !(is_ascii_digit(c) || c == '.')) break;
    cleaned += c;
  }
  while (cleaned.back() == '.') cleaned.pop_back();  // the first character is a digit
  return cleaned;
}

std::optional<std::string> sanitize_file_name(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  std::string_view name = *path;
  // '!' counts as a separator too, so "a.jar!x.class" gives "x.class". A trailing separator leaves
  // an empty name, which is refused.
  if (auto separator = name.find_last_of("/\\!"); separator != std::string_view::npos)
    name.remove_prefix(separator + 1);
  if (name.empty() || name.size() > 80) return std::nullopt;
  for (char c : name)
    if (!is_plain_name_char(c)) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> report_app_name(std::string_view app) {
  // Any "u-" name collapses to "built" before the slug check, so a user app's own name is never
  // reported.
  if (app.starts_with("u-") || app == "built") return std::string("built");
  if (parse_app_slug(app)) return std::string(app);
  return std::nullopt;
}

std::string usage_app_of_label(std::string_view label) {
  // Labels that do not begin with '_' are returned unchecked. "_tool-notes" gives "notes", while
  // "_tool-" alone gives an empty string.
  if (!label.starts_with('_')) return std::string(label);
  constexpr std::string_view kToolPrefix = "_tool-";
  if (label.starts_with(kToolPrefix)) return std::string(label.substr(kToolPrefix.size()));
  return "launcher";
}

}  // namespace corvella::core
