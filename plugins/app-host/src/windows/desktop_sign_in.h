// The brokered sign-in of one app window's authorize request through the launcher.
#pragma once

#include "application/application.h"
#include "apps/app_slug.h"
#include "url/url.h"

namespace corvella::apphost {

// Runs the sign-in of the app window labelled `slug` for the authorize request `authorize_url`
// to its end. Started as a detached task; nothing waits for it. Defined with the launcher's
// broker (launcher/app_sign_in.cpp), which the windows' navigation policies cannot include.
void run_desktop_sign_in(fw::App app, core::AppSlug slug, core::Url authorize_url);

}  // namespace corvella::apphost
