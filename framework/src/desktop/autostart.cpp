/*
 * Manages the login entry: a desktop file named after the entry name in the autostart folder under
 * the user's configuration folder. Enabling writes the whole file with an Exec line that starts
 * the AppImage file or executable with the given arguments, quoted and escaped for desktop files.
 * Disabling deletes the file, and reading reports it enabled unless it is hidden or turned off.
 * Each operation checks the entry name first.
 */
#include "desktop/autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/gobject_ptr.h"
#include "base/state_files.h"
#include "desktop/appimage.h"

namespace corvella::fw {
namespace {

constexpr const char* kGroup = "Desktop Entry";
// Only the user may change what starts at login, whatever the file-creation mask.
constexpr mode_t kEntryMode = 0644;

// Read on every call rather than through GLib, which caches the folders for the process's life.
std::filesystem::path config_home() {
  const char* configured = g_getenv("XDG_CONFIG_HOME");
  if (configured && g_path_is_absolute(configured)) return configured;
  const char* home = g_getenv("HOME");
  // With no usable HOME, GLib's own home folder is used instead.
  return std::filesystem::path(home && *home ? home : g_get_home_dir()) / ".config";
}

Status check_entry_name(const std::string& name) {
  // A slash would reach into another folder and a NUL byte would cut the path short.
  bool usable = !name.empty() && name != "." && name != ".." &&
                name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
  if (!usable) return fail("\"" + name + "\" cannot name a login entry");
  return core::ok();
}

bool needs_exec_quotes(std::string_view argument) {
  // Characters that change an argument's meaning when left bare; an empty argument is quoted so it
  // stays one argument.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  return argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
}

// Quoting of one command-line argument; field codes are not expanded, so '%' is doubled too.
std::string exec_argument(std::string_view argument, bool always_quote) {
  std::string unquoted;
  for (char c : argument) {
    unquoted += c;
    // Percent is doubled before any quoting, so "50%" becomes "50%%".
    if (c == '%') unquoted += '%';
  }
  if (!always_quote && !needs_exec_quotes(argument)) return unquoted;
  std::string quoted = "\"";
  for (char c : unquoted) {
    // For example, a"b becomes "a\"b" inside the quotes.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string entry_text(const std::string& display_name, const std::string& exec) {
  return std::string("[") + kGroup + "]\n" +
         "Type=Application\n"
         "Name=" +
         desktop_string_value(display_name) + "\n" + "Exec=" + exec + "\n" +
         "X-GNOME-Autostart-enabled=true\n"
         "Terminal=false\n";
}

// False only when the key is present and says false: a missing or odd key keeps the default.
bool key_is(GKeyFile* file, const char* key, bool expected) {
  GError* raw_error = nullptr;
  gboolean value = g_key_file_get_boolean(file, kGroup, key, &raw_error);
  GErrorPtr error(raw_error);
  // A missing key or a value that is not a boolean answers false.
  if (error) return false;
  return bool(value) == expected;
}

}  // namespace

std::string desktop_string_value(std::string_view text) {
  std::string escaped;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == ' ' && i == 0) {
      // Only a leading space is written as \s, since a key-file reader would trim it; inner spaces
      // stay as they are.
      escaped += "\\s";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string desktop_exec_value(const std::filesystem::path& program,
                               const std::vector<std::string>& args) {
  // The program is always quoted, so a path with spaces or reserved characters stays one argument.
  std::string command = exec_argument(program.string(), true);
  for (const std::string& arg : args) command += " " + exec_argument(arg, false);
  // The quoted command is escaped once more as a string value, so a"b, quoted as "a\"b", is stored
  // as "a\\"b" in the file.
  return desktop_string_value(command);
}

Autostart::Autostart(std::string entry_name, std::string display_name,
                     std::vector<std::string> args)
    : entry_name_(std::move(entry_name)),
      display_name_(std::move(display_name)),
      args_(std::move(args)) {}

std::filesystem::path Autostart::entry_path() const {
  return config_home() / "autostart" / (entry_name_ + ".desktop");
}

Result<bool> Autostart::is_enabled() const {
  CORVELLA_TRY_STATUS(check_entry_name(entry_name_));
  std::filesystem::path path = entry_path();
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  // A missing file means the entry is not enabled.
  if (status.type() == std::filesystem::file_type::not_found) return false;
  if (error) return fail("cannot look at " + path.string() + ": " + error.message());
  // A folder or other non-regular file at the path is not an entry.
  if (!std::filesystem::is_regular_file(status)) return false;

  auto file = GKeyFilePtr::adopt(g_key_file_new());
  GError* raw_error = nullptr;
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &raw_error)) {
    GErrorPtr load_error(raw_error);
    // An entry the desktop cannot parse does not start anything.
    if (load_error->domain == G_KEY_FILE_ERROR) return false;
    return fail("cannot read " + path.string() + ": " + load_error->message);
  }
  // Hidden=true or X-GNOME-Autostart-enabled=false turns the entry off; a missing or non-boolean
  // key leaves it on because key_is answers false for it.
  return !key_is(file.get(), "Hidden", true) &&
         !key_is(file.get(), "X-GNOME-Autostart-enabled", false);
}

Status Autostart::enable() const {
  CORVELLA_TRY_STATUS(check_entry_name(entry_name_));
  // Fails before anything is written when neither an AppImage file nor the executable can be
  // found.
  CORVELLA_TRY(program, launch_target());

  std::filesystem::path path = entry_path();
  std::string folder = path.parent_path().string();
  // Folders created here get mode 0700, and folders that already exist are left as they are.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return fail("cannot create " + folder + ": " + g_strerror(errno));
  }
  std::string text = entry_text(display_name_, desktop_exec_value(program, args_));
  // Through a temporary file the shell's start-up sweep recognises, should the write be cut off.
  if (auto written = core::write_state_file(path, text, kEntryMode); !written)
    return fail("cannot write " + path.string() + ": " + written.error());
  return core::ok();
}

Status Autostart::disable() const {
  CORVELLA_TRY_STATUS(check_entry_name(entry_name_));
  std::filesystem::path path = entry_path();
  // A file already gone counts as disabled.
  if (g_unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail("cannot remove " + path.string() + ": " + g_strerror(errno));
  }
  return core::ok();
}

Result<std::filesystem::path> launch_target() {
  // The AppImage file comes first, and the executable is the answer otherwise.
  if (auto appimage = running_appimage()) return *appimage;
  return current_executable();
}

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the running executable: " + error.message());
  // A replaced binary shows as "<path> (deleted)"; its successor sits at the original path.
  constexpr std::string_view kDeleted = " (deleted)";
  std::string text = target.string();
  // For example, "/usr/bin/viewer (deleted)" gives /usr/bin/viewer when that path exists again; a
  // target that exists under its literal name is kept unchanged.
  if (!std::filesystem::exists(target, error) && text.ends_with(kDeleted)) {
    std::filesystem::path original = text.substr(0, text.size() - kDeleted.size());
    if (std::filesystem::exists(original, error)) return original;
    return fail("the running executable " + original.string() + " no longer exists");
  }
  return target;
}

}  // namespace corvella::fw
