#include "windows/window_icon.h"

namespace corvella::apphost {

void spawn_window_icon_task(const fw::App& /*app*/, const core::AppSlug& /*slug*/) {}

}  // namespace corvella::apphost
