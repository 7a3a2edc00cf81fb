// The shell's built-in configuration: package information, the launcher window, the security
// policy of the launcher's pages, the command permission list and the embedded launcher.
#pragma once

#include <string>

#include "base/result.h"
#include "shell/app_context.h"

namespace corvella::app {

// The names of the launcher's commands, in byte order.
const std::vector<std::string>& launcher_command_names();

// Fails only when the package version is not a semantic version.
core::Result<fw::AppContext, std::string> generated_context(std::string package_version);

// The package version this program was built with. Each executable links its own definition
// (package_version.cpp), as it does its update values.
const char* package_version();

}  // namespace corvella::app
