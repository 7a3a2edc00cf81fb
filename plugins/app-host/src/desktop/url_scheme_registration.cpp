#include "desktop/url_scheme_registration.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>

#include "base/state_files.h"
#include "components.h"
#include "desktop/handler_entry.h"
#include "desktop/mimeapps_list.h"
#include "desktop/scheme_handler.h"

namespace corvella::apphost {
namespace {

namespace fs = std::filesystem;
using Step = core::Status<std::string>;

// Both files are small; anything larger is no file of ours to rewrite.
constexpr std::size_t kMaxHandlerEntryBytes = 1 << 20;
constexpr std::size_t kMaxMimeappsBytes = 4 << 20;

// The entry name is derived from the program name, so it must match the file the framework's
// registration wrote; an empty result from unquote_exec_lines leaves the file untouched.
Step fix_handler_entry(const std::string& entry_name) {
  auto data_home = fw::PathResolver::data_home();
  if (!data_home) return core::err(std::string("the user's data folder is unknown"));
  const fs::path entry = *data_home / "applications" / entry_name;
  auto text = core::read_utf8_file_capped(entry, kMaxHandlerEntryBytes);
  if (!text) return core::err(entry.string() + ": " + text.error().message);
  auto unquoted = core::unquote_exec_lines(*text);
  if (!unquoted) return core::ok();
  return core::write_atomically(entry, *unquoted);
}

Step update_mimeapps_file(const std::string& entry_name) {
  auto config_home = fw::PathResolver::config_home();
  if (!config_home) return core::err(std::string("the user's configuration folder is unknown"));
  const fs::path file = *config_home / "mimeapps.list";
  std::string text;
  // A mimeapps.list that does not exist yet counts as empty text; any other read failure stops
  // before anything is written.
  if (auto read = core::read_utf8_file_capped(file, kMaxMimeappsBytes)) {
    text = std::move(read).value();
  } else if (read.error().kind != core::ReadFailure::NotFound) {
    return core::err(file.string() + ": " + read.error().message);
  }
  auto updated = core::update_mimeapps(text, entry_name);
  if (!updated) return core::ok();
  // The configuration folder may not exist when the list was missing, so it is created first; the
  // requested mode is narrowed by the process umask.
  if (g_mkdir_with_parents(config_home->c_str(), 0777) != 0)
    return core::err(config_home->string() + ": " + g_strerror(errno));
  return core::write_atomically(file, *updated);
}

Step finish_registration() {
  auto program = fw::program_name();
  if (!program) return core::err(program.error().message);
  const std::string entry_name = core::handler_entry_name(*program);
  // The handler entry is fixed first, and if that fails, mimeapps.list is left as it is.
  CORVELLA_TRY_STATUS(fix_handler_entry(entry_name));
  return update_mimeapps_file(entry_name);
}

}  // namespace

void register_url_scheme_for_appimage(const fw::App& app) {
  for (const std::string& scheme : app.context().deep_link_schemes) {
    if (auto registered = fw::register_deep_link_scheme(app, scheme); !registered) {
      std::fprintf(stderr, "could not register corvella:// for this AppImage: %s\n",
                   registered.error().message.c_str());
      // The first failing scheme ends the loop, but the file steps below still run.
      break;
    }
  }
  if (auto finished = finish_registration(); !finished) {
    std::fprintf(stderr, "could not finish registering corvella:// for this AppImage: %s\n",
                 finished.error().c_str());
  }
}

}  // namespace corvella::apphost
