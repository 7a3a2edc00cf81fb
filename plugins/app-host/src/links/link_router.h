// Links that reach the running shell: from this launch, from second launches and from reminder
// taps. Each is handled on a short-lived thread of its own, never on the main thread.
#pragma once

#include <string>

#include "application/application.h"
#include "host/host_error.h"

namespace corvella::apphost {

// The listener of the framework's new-links event: a JSON array of absolute URL texts.
void on_new_links(const fw::App& app, const std::string& payload);

// Starts a detached thread that runs handle_incoming_link.
void handle_link_in_thread(const fw::App& app, std::string link);

// A sign-in callback goes to the auth inbox; every other link to the router.
void handle_incoming_link(fw::App& app, const std::string& link);

// Decides between the system browser, a tool window, an app window and the launcher's
// missed-link tab. Blocks; call it from a plain thread.
void route_link(fw::App& app, const std::string& link);

// Opens the URL with the desktop's default handler and waits for the opener.
core::Status<HostError> run_blocking_open(const fw::App& app, const std::string& url);

}  // namespace corvella::apphost
