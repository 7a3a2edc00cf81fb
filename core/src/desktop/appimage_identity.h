// Whether this process runs as an AppImage. The AppImage runtime sets APPIMAGE (the image file)
// and APPDIR (the folder the image is mounted on) for the program it starts, and every program
// started from there inherits both: a browser run as an AppImage hands a link to the desktop's
// opener, and whatever the opener starts finds the browser's APPIMAGE. The variables only count
// when the program itself runs from inside APPDIR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvella::core {

// What the process finds about itself, gathered by the caller.
struct AppImageFacts {
  std::optional<std::string> appimage;         // APPIMAGE, when set
  std::optional<std::string> appdir;           // APPDIR, when set
  std::optional<std::string> appdir_resolved;  // APPDIR with its links resolved, when it exists
  std::optional<std::string> executable;       // the running executable, links resolved
  bool appimage_is_regular_file = false;       // APPIMAGE names a regular file (links followed)
};

// Why the facts do not make an AppImage, in the order the rule asks.
enum class NotAnAppImage : std::uint8_t {
  kNoAppImage,         // APPIMAGE unset or empty
  kAppImageRelative,   // APPIMAGE is not an absolute path
  kAppImageNotAFile,   // APPIMAGE names no regular file
  kNoAppDir,           // APPDIR unset or empty
  kAppDirRelative,     // APPDIR is not an absolute path
  kAppDirMissing,      // APPDIR does not resolve to a folder
  kAppDirIsRoot,       // APPDIR is the root folder, which holds every program
  kExecutableUnknown,  // the running executable could not be found
  kOutsideAppDir,      // the running executable does not lie inside APPDIR
};

// The AppImage file when every fact agrees; otherwise the first reason it is not one.
Result<std::string, NotAnAppImage> decide_appimage(const AppImageFacts& facts);

// True when `path` lies below `folder`, compared segment by segment after lexical normalising
// ("/a/bc" is not inside "/a/b"; a folder is not inside itself). Both must be absolute.
bool path_lies_inside(std::string_view folder, std::string_view path);

}  // namespace corvella::core
