/*
 * Reads and edits mimeapps list text: SectionTracker follows which bracketed section each line
 * falls in, scheme_handler_value takes the kSchemeHandlerKey value from lines inside one section,
 * and the item helpers split that value at ';'. update_mimeapps changes nothing when the desktop
 * file is listed under kRemovedAssociations; otherwise it makes sure the file is listed under
 * kAddedAssociations and that kDefaultApplications names some handler, through add_scheme_handler.
 * add_scheme_handler ends every line with a line feed and drops carriage returns at line ends.
 */
#include "desktop/mimeapps_list.h"

#include <vector>

#include "base/text_rules.h"

namespace corvella::core {
namespace {

// Lines split at line feeds, a carriage return at a line's end dropped; a final line feed
// closes the last line rather than opening an empty one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Empty text gives no lines at all.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <class Visit>
void for_each_item(std::string_view value, Visit visit) {
  for (;;) {
    const auto end = value.find(';');
    // Empty items, as between the two ';' of "a;;b", reach visit too; visit returns false to stop
    // early.
    if (!visit(trim_white_space(value.substr(0, end)))) return;
    if (end == std::string_view::npos) return;
    value.remove_prefix(end + 1);
  }
}

// The key of a "key=value" line, trimmed; nothing for a line without "=".
std::optional<std::string_view> line_key(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return trim_white_space(line.substr(0, equals));
}

std::string key_line(std::string_view desktop_file) {
  return std::string(kSchemeHandlerKey) + "=" + std::string(desktop_file) + ";";
}

std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  // Leading white space is kept and only trailing white space is cut, using the trimmed view's
  // offset within text; an all-white line gives the empty view.
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

std::string with_handler_appended(std::string_view line, std::string_view desktop_file) {
  std::string_view kept = trim_end(line);
  while (kept.ends_with(';')) kept.remove_suffix(1);
  std::string result(kept);
  if (!result.ends_with('=')) result += ';';
  return result + std::string(desktop_file) + ";";
}

bool is_header(std::string_view line) { return trim_white_space(line).starts_with('['); }

template <class Test>
bool any_key_value(std::string_view text, std::string_view header, Test test) {
  SectionTracker tracker(header);
  for (std::string_view line : split_lines(text)) {
    if (auto value = scheme_handler_value(tracker, line); value && test(*value)) return true;
  }
  return false;
}

}  // namespace

bool SectionTracker::see(std::string_view trimmed_line) {
  if (!trimmed_line.starts_with('[')) return false;
  // Any header ends the current section; only an exact match with header_ enters it, and lines
  // before the first header count as outside.
  inside_ = trimmed_line == header_;
  return true;
}

std::optional<std::string> scheme_handler_value(SectionTracker& tracker, std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  // Header lines are taken by see and never yield a value.
  if (tracker.see(trimmed) || !tracker.inside()) return std::nullopt;
  if (line_key(trimmed) != kSchemeHandlerKey) return std::nullopt;
  return std::string(trimmed.substr(trimmed.find('=') + 1));
}

bool lists_handler(std::string_view value, std::string_view desktop_file) {
  bool listed = false;
  for_each_item(value, [&](std::string_view item) {
    // Each item overwrites listed, and the walk stops at the first match, so a match leaves it
    // true.
    listed = item == desktop_file;
    return !listed;
  });
  return listed;
}

std::optional<std::string> first_handler(std::string_view value) {
  std::optional<std::string> first;
  for_each_item(value, [&](std::string_view item) {
    // Empty items are skipped; the first non-empty item ends the walk.
    if (!item.empty()) first = std::string(item);
    return !first;
  });
  return first;
}

bool section_lists_handler(std::string_view text, std::string_view header,
                           std::string_view desktop_file) {
  return any_key_value(text, header, [desktop_file](const std::string& value) {
    return lists_handler(value, desktop_file);
  });
}

bool section_has_handler(std::string_view text, std::string_view header) {
  return any_key_value(text, header,
                       [](const std::string& value) { return first_handler(value).has_value(); });
}

std::string add_scheme_handler(std::string_view text, std::string_view header,
                               std::string_view desktop_file) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) lines.emplace_back(line);

  std::size_t at = 0;
  while (at < lines.size() && trim_white_space(lines[at]) != header) ++at;
  if (at == lines.size()) {
    // A blank line separates the new section unless the text is empty or already ends with a blank
    // line.
    if (!lines.empty() && !trim_white_space(lines.back()).empty()) lines.emplace_back();
    lines.emplace_back(header);
    lines.push_back(key_line(desktop_file));
  } else {
    std::size_t body = at + 1;
    // A line without "=" is no key line, even when its whole text is the key.
    while (body < lines.size() && !is_header(lines[body]) &&
           line_key(lines[body]) != kSchemeHandlerKey)
      ++body;
    // An existing key line in the section is extended; otherwise a new key line goes right after
    // the header.
    if (body < lines.size() && !is_header(lines[body])) {
      lines[body] = with_handler_appended(lines[body], desktop_file);
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at + 1), key_line(desktop_file));
    }
  }

  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

std::optional<std::string> update_mimeapps(std::string_view text, std::string_view desktop_file) {
  // A handler the user removed is never added back, and nothing is written.
  if (section_lists_handler(text, kRemovedAssociations, desktop_file)) return std::nullopt;
  std::string copy(text);
  if (!section_lists_handler(copy, kAddedAssociations, desktop_file))
    copy = add_scheme_handler(copy, kAddedAssociations, desktop_file);
  // An existing default handler is kept; this file becomes the default only when the section names
  // none.
  if (!section_has_handler(copy, kDefaultApplications))
    copy = add_scheme_handler(copy, kDefaultApplications, desktop_file);
  // Nothing when neither section needed a change, so the caller writes only on a real change.
  if (copy == text) return std::nullopt;
  return copy;
}

}  // namespace corvella::core
