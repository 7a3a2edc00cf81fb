// Components the framework offers to applications.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "application/application.h"
#include "desktop/autostart.h"

namespace corvella::fw {

// Single instance over the session bus. In a second launch its set-up hands the arguments and
// working folder to the running instance and ends the process with status 0.
using SecondLaunchHandler =
    std::function<void(App&, std::vector<std::string> args, std::string working_dir)>;
Component single_instance_component(SecondLaunchHandler on_second_launch);

// Deep links: the links of this launch and the event for links of later launches.
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";
Component deep_link_component();
// The arguments of this launch that are links of one of the configured schemes.
std::vector<std::string> launch_links(const App& app);
// Raises kNewUrlEvent with a JSON array holding the link when the arguments are exactly the
// program and one link of a configured scheme.
void take_second_launch_links(App& app, const std::vector<std::string>& args);

// Makes the desktop hand links of `scheme`, one of the configured schemes, to this program.
Status register_deep_link_scheme(const App& app, const std::string& scheme);

// Start at login; the entry launches the program with `args`.
Component autostart_component(std::vector<std::string> args);
const Autostart* autostart_of(const App& app);

// Page dialogs as native message dialogs.
Component native_dialogs_component();

// Components whose only part is their name: they are registered so the order of components
// stays that of the desktop shells this framework serves.
Component named_component(std::string name);

}  // namespace corvella::fw
