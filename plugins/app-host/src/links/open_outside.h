// The shell's one way of handing a URL to the desktop's default handler.
#pragma once

#include <functional>
#include <string>

#include "application/application.h"
#include "host/command_call.h"
#include "host/host_error.h"

namespace corvella::apphost {

using OpenedOutside = std::function<void(core::Status<HostError>)>;

// Hands the URL to the desktop's opener; `done` hears once whether the opener took it
// (desktop/external_opener.h says when that is). Nothing waits for the opener.
void open_url_outside(const fw::App& app, const std::string& url, OpenedOutside done);

// The same, waited for: call it from a plain thread of its own (a link's), never from the main
// thread or a command worker.
core::Status<HostError> open_url_outside_and_wait(const fw::App& app, const std::string& url);

// A launcher command's answer once the opener has answered: null when it took the URL, else the
// opener's error text. The command answers later, so no worker waits for the opener.
CommandAnswer answer_once_opened_outside(CommandCall& call, const std::string& url);

}  // namespace corvella::apphost
