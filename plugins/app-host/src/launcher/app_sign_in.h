// The brokered sign-in of app windows: an app page's authorize request is held while the
// launcher, already signed in, obtains the code; the shell then sends the app window to the
// callback it builds itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "application/application.h"
#include "apps/app_slug.h"
#include "host/pending_sign_ins.h"
#include "url/url.h"
#include "windows/desktop_sign_in.h"  // run_desktop_sign_in, defined here

namespace corvella::apphost {

inline constexpr std::string_view kTimeoutMessage =
    "Corvella didn\u2019t answer in time. Check your connection, then try again.";
inline constexpr std::string_view kRefusalMessage =
    "Your Corvella account couldn\u2019t sign this app in. Check you\u2019re signed in to "
    "Corvella, then try again.";
// How long the launcher has to take a request and answer it.
inline constexpr std::uint32_t kLauncherAnswerMs = 8000;

// Ends a request already taken out of the store without a code: a login_required callback for a
// silent request, otherwise the overlay removed and the problem dialog.
void fail_app_sign_in(fw::App& app, const std::string& slug, const PendingSignIn& entry,
                      std::string_view message);

// Sends the app window to the callback while it is still the window that asked and still shows
// its own app's pages.
void deliver_app_callback(fw::App& app, const std::string& slug, std::uint64_t window_token,
                          const std::string& callback_url);

}  // namespace corvella::apphost
