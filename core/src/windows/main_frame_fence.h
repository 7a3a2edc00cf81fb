// The fence that keeps a window's main frame on its own origins: a list of the web engine's
// content rules that blocks every main-frame document from anywhere else before its request goes
// out. Frames inside the page are not fenced, and neither are data: and blob: documents (they
// never go to the network; the window's navigation policy decides them).
#pragma once

#include <string>
#include <vector>

namespace corvella::core {

// The rule list, as the engine's JSON rule format, for main-frame documents that may come only
// from `origins` (each "scheme://host" without a path, such as "https://notes.corvella.page").
std::string main_frame_fence_rules(const std::vector<std::string>& origins);

}  // namespace corvella::core
