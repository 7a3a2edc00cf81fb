#include "desktop/shortcut_files.h"

#include <sys/stat.h>

#include <system_error>

#include "base/state_files.h"
#include "base/text_rules.h"
#include "desktop/shortcut_entry.h"

namespace corvella::apphost {
namespace {

namespace fs = std::filesystem;

// Desktops ask before they start an entry on the desktop that is not executable.
constexpr mode_t kDesktopCopyMode = 0755;

// The Icon value: the written icon's path, or the product's icon name when there is none.
std::string write_icon(const ShortcutFiles& files) {
  const std::string fallback(core::kFallbackIconName);
  if (!files.icon_folder) return fallback;
  const fs::path path = *files.icon_folder / (files.slug.text() + ".png");
  const std::string_view bytes = files.icon ? std::string_view(*files.icon) : files.builtin_icon;
  if (!core::write_state_file(path, bytes)) return fallback;
  if (!core::is_valid_utf8(path.native())) return fallback;
  return core::desktop_entry_value(path.native());
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

bool write_shortcut_files(const ShortcutFiles& files) {
  const std::string text = core::shortcut_entry_text(files.slug, files.name, write_icon(files));
  const std::string entry_name = core::shortcut_entry_name(files.identifier, files.slug);

  bool menu_entry_written = false;
  if (files.applications_folder)
    menu_entry_written =
        bool(core::write_state_file(*files.applications_folder / entry_name, text));

  if (!files.desktop_folder || !is_folder(*files.desktop_folder)) return menu_entry_written;
  const fs::path copy = *files.desktop_folder / entry_name;
  if (!core::write_state_file(copy, text)) return menu_entry_written;
  ::chmod(copy.c_str(), kDesktopCopyMode);  // a copy that stays non-executable still opens
  return true;
}

}  // namespace corvella::apphost
