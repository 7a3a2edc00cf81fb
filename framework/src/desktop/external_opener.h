// Opening a URL with the desktop's default handler.
#pragma once

#include <string>

#include "base/error.h"

namespace corvella::fw {

// Starts "xdg-open" with the URL as its only argument (never through a shell) and waits until it
// has handed the URL over. Blocks: call it from a worker thread, never from the main thread.
Status open_with_default_handler(const std::string& url);

}  // namespace corvella::fw
