/*
 * Checks every scheme, then uses the executable's file name to name the entry and the launch
 * target (an AppImage file or the executable) as its Exec command. The entry text is written
 * atomically into the applications folder under the user's data folder.
 */
#include "desktop/scheme_handler.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>

#include "base/paths.h"
#include "base/state_files.h"
#include "desktop/autostart.h"
#include "desktop/handler_entry.h"

namespace corvella::fw {
namespace {

// RFC 3986: a letter, then letters, digits, "+", "-" and ".". Nothing else may reach the entry's
// MimeType list.
bool is_url_scheme(const std::string& scheme) {
  auto allowed = [](char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; };
  // The first character must be a letter: "web+app" passes, while "1app", "my app" and "" fail.
  return !scheme.empty() && g_ascii_isalpha(scheme[0]) &&
         std::all_of(scheme.begin(), scheme.end(), allowed);
}

std::string handler_entry_text(const std::string& display_name, const std::string& exec,
                               const std::vector<std::string>& schemes) {
  std::string mime_types;
  // {"myapp", "web+x"} gives "x-scheme-handler/myapp;x-scheme-handler/web+x;".
  for (const std::string& scheme : schemes) mime_types += "x-scheme-handler/" + scheme + ";";
  // The desktop replaces %u with the single link it opens.
  return "[Desktop Entry]\nType=Application\nName=" + desktop_string_value(display_name) +
         "\nExec=" + exec + " %u\nTerminal=false\nNoDisplay=true\nMimeType=" + mime_types + "\n";
}

}  // namespace

Result<std::string> program_name() {
  CORVELLA_TRY(executable, current_executable());
  return executable.filename().string();
}

Status write_scheme_handler_entry(const std::string& display_name,
                                  const std::vector<std::string>& schemes) {
  for (const std::string& scheme : schemes) {
    // Every scheme is checked before anything is written, so one bad scheme leaves no file behind.
    if (!is_url_scheme(scheme)) return fail("\"" + scheme + "\" is not a URL scheme");
  }
  CORVELLA_TRY(name, program_name());
  CORVELLA_TRY(target, launch_target());
  auto data_home = PathResolver::data_home();
  if (!data_home) return fail("the user's data folder is unknown");

  const std::filesystem::path folder = *data_home / "applications";
  if (g_mkdir_with_parents(folder.c_str(), 0777) != 0)
    return fail("cannot create " + folder.string() + ": " + g_strerror(errno));
  const std::string text =
      handler_entry_text(display_name, desktop_exec_value(target, {}), schemes);
  CORVELLA_TRY_STATUS_OR(core::write_atomically(folder / core::handler_entry_name(name), text),
                         fail);
  return core::ok();
}

}  // namespace corvella::fw
