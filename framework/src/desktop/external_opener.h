// Opening a URL with the desktop's default handler.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/error.h"

namespace corvella::fw {

// How long the opener may run before it counts as having handed the URL over: where xdg-open
// runs the browser in the foreground it ends only when the browser does.
inline constexpr std::chrono::milliseconds kOpenerAnswerTime{2000};

using OpenerAnswer = std::function<void(Status)>;

// Starts "xdg-open" with the URL as its only argument (never through a shell) and answers once:
// a failure when it cannot be started (at once) or when it ends with a failure; success when it
// ends well or still runs after kOpenerAnswerTime. Those two answers come from the calling
// thread's default main context: the main loop's for a thread that pushed none. Nothing waits
// for the opener.
void open_with_default_handler(const std::string& url, OpenerAnswer answer);

// The same, waited for on the calling thread (up to kOpenerAnswerTime): for a plain thread of
// its own, never a worker others need. An opener that outlives the wait is still reaped when it
// ends; only its finished wait stays behind, on the private context the answer came through.
Status open_with_default_handler_and_wait(const std::string& url);

}  // namespace corvella::fw
