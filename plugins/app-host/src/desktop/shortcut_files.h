// The files of a pinned app: its icon, the menu entry and the copy on the desktop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "apps/app_slug.h"

namespace corvella::apphost {

struct ShortcutFiles {
  core::AppSlug slug;
  std::string name;                 // as the launcher gave it; trimmed when written
  std::optional<std::string> icon;  // the app's own PNG, already checked
  std::string_view builtin_icon;    // PNG written when the app has none
  std::string identifier;           // the application identifier: names the entries
  // Folders left out are not written to. The desktop folder is never created.
  std::optional<std::filesystem::path> desktop_folder;
  std::optional<std::filesystem::path> applications_folder;
  std::optional<std::filesystem::path> icon_folder;
};

// True when the desktop copy was written, else whether the menu entry was. Files written before a
// later failure stay. Each file replaces its old content in one rename; the desktop copy's
// temporary file is written in the applications folder (else the icon folder), never on the
// desktop, and without either folder on the desktop's file system there is no copy.
bool write_shortcut_files(const ShortcutFiles& files);

}  // namespace corvella::apphost
