// Page dialogs (alert, confirm, prompt, before-unload) shown as native message dialogs.
#pragma once

#include <webkit2/webkit2.h>

namespace corvella::fw {

void attach_native_script_dialogs(WebKitWebView* view);

}  // namespace corvella::fw
