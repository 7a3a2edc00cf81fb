// The Exec line of the corvella:// handler entry: the program path loses its quotes when it
// needs none, so desktops that compare Exec lines literally recognise the entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

struct ExecLine {
  std::string text;
  bool changed = false;
};

// `Exec="<path>" %u` becomes `Exec=<path> %u` when the path is absolute and made only of ASCII
// letters, digits and "+-./_"; any other line comes back unchanged.
ExecLine unquote_exec_line(std::string_view line);

// The entry with every line passed through unquote_exec_line, split and joined at line feeds
// only (a carriage return stays in its line); nothing when no line changed.
std::optional<std::string> unquote_exec_lines(std::string_view entry);

// "<program>-handler.desktop"
std::string handler_entry_name(std::string_view program_name);

}  // namespace corvella::core
