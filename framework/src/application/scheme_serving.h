// The web engine's side of custom-scheme requests: one request read into a value, and the reply
// that finishes it. Only the framework's own files include this.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <string>

#include "application/scheme_request.h"

namespace corvella::fw {

using SchemeRequestHandler = std::function<void(SchemeRequest request, SchemeReply reply)>;

// The reply that finishes `request`: on the main thread, posted there from any other thread.
SchemeReply reply_to(WebKitURISchemeRequest* request);

// Reads method, address and headers, then at most `body_cap` bytes of the body (0 reads none).
// The main thread never waits on the body: what the engine holds ready is read at once, so a
// small body is handled within this call, and the rest follows as it comes; a body longer than
// the cap is not read further. `handle` then gets the value and its reply on the main thread.
// Main thread.
void receive_scheme_request(WebKitURISchemeRequest* request, std::string window_label,
                            std::size_t body_cap, SchemeRequestHandler handle);

}  // namespace corvella::fw
