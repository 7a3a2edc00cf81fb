// The icon of a new app window: the app's own icon, fetched once; the window keeps the shell's
// icon when there is none.
#pragma once

#include "application/application.h"
#include "apps/app_slug.h"

namespace corvella::apphost {

// Starts the fetch and returns; the icon is set on the main thread when it arrives. Any failure
// is silent.
void spawn_window_icon_task(const fw::App& app, const core::AppSlug& slug);

}  // namespace corvella::apphost
