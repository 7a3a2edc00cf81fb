// The shell's one way of handing a URL to the desktop's default handler.
#pragma once

#include <string>

#include "application/application.h"
#include "host/host_error.h"

namespace corvella::apphost {

// Blocks until the opener has taken the URL; call it from a worker or link thread.
core::Status<HostError> open_url_outside(const fw::App& app, const std::string& url);

}  // namespace corvella::apphost
