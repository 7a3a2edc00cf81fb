#include "desktop/shortcut_files.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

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

// The copy is written beside the menu entry (else beside the icon) and moved onto the desktop
// whole and already executable, so the desktop never shows a copy being written, nor one without
// its mode when the writer is stopped midway.
bool write_desktop_copy(const ShortcutFiles& files, const std::string& entry_name,
                        std::string_view text) {
  if (!files.desktop_folder || !is_folder(*files.desktop_folder)) return false;
  std::vector<fs::path> staging;
  if (files.applications_folder) staging.push_back(*files.applications_folder);
  if (files.icon_folder) staging.push_back(*files.icon_folder);
  return bool(
      core::write_staged(*files.desktop_folder / entry_name, text, kDesktopCopyMode, staging));
}

}  // namespace

bool write_shortcut_files(const ShortcutFiles& files) {
  const std::string text = core::shortcut_entry_text(files.slug, files.name, write_icon(files));
  const std::string entry_name = core::shortcut_entry_name(files.identifier, files.slug);

  bool menu_entry_written = false;
  if (files.applications_folder)
    menu_entry_written =
        bool(core::write_state_file(*files.applications_folder / entry_name, text));

  return write_desktop_copy(files, entry_name, text) || menu_entry_written;
}

}  // namespace corvella::apphost
