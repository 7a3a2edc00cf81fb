/*
 * Decides from facts the caller gathered whether the process runs as an AppImage, testing them in
 * the order of the NotAnAppImage reasons and returning the first that fails. Path containment is
 * decided lexically, by comparing normalised segments, so nothing here touches the file system.
 */
#include "desktop/appimage_identity.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace corvella::core {
namespace {

namespace fs = std::filesystem;

// An empty variable counts the same as an unset one.
bool is_set(const std::optional<std::string>& value) { return value && !value->empty(); }

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// The path's segments without the root and without the empty one a trailing "/" leaves.
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> parts;
  // lexically_normal folds ".", "x/.." and repeated slashes, and relative_path drops the root;
  // e.g. "/a/b/../c/" gives {"a", "c"}, the trailing empty element skipped.
  for (const auto& part : fs::path(path).lexically_normal().relative_path())
    if (!part.empty()) parts.push_back(part.string());
  return parts;
}

}  // namespace

bool path_lies_inside(std::string_view folder, std::string_view path) {
  if (!is_absolute(folder) || !is_absolute(path)) return false;
  const auto outer = segments(folder);
  const auto inner = segments(path);
  // Strictly more segments are required, so a folder is never inside itself.
  if (inner.size() <= outer.size()) return false;
  return std::equal(outer.begin(), outer.end(), inner.begin());
}

Result<std::string, NotAnAppImage> decide_appimage(const AppImageFacts& facts) {
  if (!is_set(facts.appimage)) return err(NotAnAppImage::kNoAppImage);
  if (!is_absolute(*facts.appimage)) return err(NotAnAppImage::kAppImageRelative);
  if (!facts.appimage_is_regular_file) return err(NotAnAppImage::kAppImageNotAFile);
  if (!is_set(facts.appdir)) return err(NotAnAppImage::kNoAppDir);
  if (!is_absolute(*facts.appdir)) return err(NotAnAppImage::kAppDirRelative);
  if (!is_set(facts.appdir_resolved) || !is_absolute(*facts.appdir_resolved))
    return err(NotAnAppImage::kAppDirMissing);
  // A resolved APPDIR with no segments is the root, inside which every absolute path would lie.
  if (segments(*facts.appdir_resolved).empty()) return err(NotAnAppImage::kAppDirIsRoot);
  if (!is_set(facts.executable)) return err(NotAnAppImage::kExecutableUnknown);
  // The resolved APPDIR is used because the executable path also has its links resolved, so both
  // are compared in the same form.
  if (!path_lies_inside(*facts.appdir_resolved, *facts.executable))
    return err(NotAnAppImage::kOutsideAppDir);
  return *facts.appimage;
}

}  // namespace corvella::core
