/*
 * Decides which AppImage file the process runs from by gathering environment and file facts and
 * handing them to decide_appimage, and can freeze that answer once. Until settle_appimage_identity
 * runs, each running_appimage call decides afresh; afterwards it returns the stored answer, and
 * the inherited variables are gone from the environment.
 */
#include "desktop/appimage.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>

#include "desktop/appimage_identity.h"
#include "desktop/autostart.h"

namespace corvella::fw {
namespace {

constexpr const char* kInheritedVariables[] = {"APPIMAGE", "APPDIR", "ARGV0"};

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> resolved_folder(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat info {};
  // Only a path that resolves to an existing folder counts; realpath also resolves symbolic links
  // and relative parts.
  if (!::realpath(path.c_str(), resolved) || ::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  return std::string(resolved);
}

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

core::AppImageFacts gather_facts() {
  core::AppImageFacts facts;
  facts.appimage = variable("APPIMAGE");
  facts.appdir = variable("APPDIR");
  if (facts.appdir && !facts.appdir->empty())
    facts.appdir_resolved = resolved_folder(*facts.appdir);
  if (auto executable = current_executable()) facts.executable = executable->string();
  // A relative APPIMAGE is never taken as a file, whatever exists at that relative path.
  facts.appimage_is_regular_file =
      facts.appimage && facts.appimage->starts_with('/') && is_regular_file(*facts.appimage);
  return facts;
}

std::optional<std::filesystem::path> decide_now() {
  auto decided = core::decide_appimage(gather_facts());
  if (!decided) return std::nullopt;
  return std::filesystem::path(decided.value());
}

// Written once, before any other thread exists; read-only afterwards.
std::optional<std::filesystem::path> settled_answer;
std::atomic<bool> settled = false;

}  // namespace

std::optional<std::filesystem::path> running_appimage() {
  // The acquire load pairs with the release store in settle_appimage_identity, so a reader that
  // sees the flag also sees the stored answer.
  if (settled.load(std::memory_order_acquire)) return settled_answer;
  return decide_now();
}

void settle_appimage_identity() {
  if (settled.load(std::memory_order_acquire)) return;
  settled_answer = decide_now();
  settled.store(true, std::memory_order_release);
  // Unset only after the answer is stored, so the decision still saw them.
  for (const char* name : kInheritedVariables) ::unsetenv(name);
}

}  // namespace corvella::fw
