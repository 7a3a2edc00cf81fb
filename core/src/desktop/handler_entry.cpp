/*
 * Rewrites the Exec lines of a desktop entry so a quoted program path loses its quotes when every
 * character in it is safe unquoted; unquote_exec_lines applies the one-line rule to each line and
 * reports whether any line changed.
 */
#include "desktop/handler_entry.h"

#include <algorithm>

#include "base/ascii.h"

namespace corvella::core {
namespace {

constexpr std::string_view kQuotedStart = "Exec=\"";
constexpr std::string_view kQuotedEnd = "\" %u";
// The 6 characters of kQuotedStart plus the 4 of kQuotedEnd; a shorter line would need the two to
// overlap.
constexpr std::size_t kShortestQuotedLine = 10;

bool is_plain_path_char(char c) {
  return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.' || c == '/' || c == '_';
}

// Nothing here is special to the desktop's Exec parser or to a shell.
bool needs_no_quotes(std::string_view path) {
  // The leading '/' makes the path absolute and also rejects an empty path.
  return path.starts_with('/') && std::all_of(path.begin(), path.end(), is_plain_path_char);
}

}  // namespace

ExecLine unquote_exec_line(std::string_view line) {
  ExecLine result{std::string(line), false};
  if (line.size() < kShortestQuotedLine || !line.starts_with(kQuotedStart) ||
      !line.ends_with(kQuotedEnd))
    return result;
  const std::string_view path =
      line.substr(kQuotedStart.size(), line.size() - kQuotedStart.size() - kQuotedEnd.size());
  if (!needs_no_quotes(path)) return result;
  // Example: `Exec="/opt/app/run" %u` becomes `Exec=/opt/app/run %u`; a path holding a space keeps
  // its quotes.
  return {"Exec=" + std::string(path) + " %u", true};
}

std::optional<std::string> unquote_exec_lines(std::string_view entry) {
  std::string joined;
  bool changed = false;
  // The piece after the last line feed is always processed, even when empty, so a trailing line
  // feed survives the join: "a\n" rejoins as "a\n".
  for (;;) {
    const auto end = entry.find('\n');
    ExecLine line = unquote_exec_line(entry.substr(0, end));
    changed = changed || line.changed;
    joined += line.text;
    if (end == std::string_view::npos) break;
    joined += '\n';
    entry.remove_prefix(end + 1);
  }
  // Nothing when no line changed, so the caller can tell that no rewrite is needed.
  if (!changed) return std::nullopt;
  return joined;
}

std::string handler_entry_name(std::string_view program_name) {
  return std::string(program_name) + "-handler.desktop";
}

}  // namespace corvella::core
