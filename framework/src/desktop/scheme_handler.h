// The desktop entry through which the desktop hands links of URL schemes to this program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace corvella::fw {

// The file name of the running program's executable: names the handler entry.
Result<std::string> program_name();

// Writes "<program>-handler.desktop" into the applications folder of the user's data folder,
// starting the program (its AppImage file when it runs as one) with the link as its argument and
// claiming every scheme in `schemes`. A scheme that is not a plain URL scheme is refused.
Status write_scheme_handler_entry(const std::string& display_name,
                                  const std::vector<std::string>& schemes);

}  // namespace corvella::fw
