// Whether the running program is an AppImage, and which file it runs from. The scheme
// registration, the login entry and the updater all ask `running_appimage`, and nothing else
// reads APPIMAGE: a variable the program may only have inherited proves nothing on its own.
#pragma once

#include <filesystem>
#include <optional>

namespace corvella::fw {

// The AppImage file this process runs from, or nothing when it does not run as one. Once
// `settle_appimage_identity` has run, the answer made then holds for the process's life;
// before, each call looks at the environment and the executable again.
std::optional<std::filesystem::path> running_appimage();

// Fixes the answer of `running_appimage` and takes APPIMAGE, APPDIR and ARGV0 out of the
// environment, so that no program the shell starts (the opener, the browser it hands a link
// to, the web engine's processes) mistakes the shell's AppImage for its own. Call once at start,
// while the process runs one thread: changing the environment is unsafe once others read it.
void settle_appimage_identity();

}  // namespace corvella::fw
