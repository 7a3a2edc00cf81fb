// notify.ask: an app page learns whether the shell may notify its person, and asks the launcher
// to request that permission.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "application/application.h"
#include "bridge/notify_ask.h"

namespace corvella::apphost {

// Never fails: every problem is the state "unavailable". Main thread.
core::NotifyState handle_notify_ask(fw::App& app, const std::string& method,
                                    const std::optional<nlohmann::json>& args);

}  // namespace corvella::apphost
