// Owning handles for the web engine's reference-counted and boxed values, apart from the GLib
// ones so that code without a web view does not pull in the engine's headers.
#pragma once

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "base/gobject_ptr.h"

namespace corvella::fw {

using WebKitUserScriptPtr =
    GRefPtr<WebKitUserScript,
            RefCounting<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>>;
using WebKitUserStyleSheetPtr =
    GRefPtr<WebKitUserStyleSheet, RefCounting<WebKitUserStyleSheet, webkit_user_style_sheet_ref,
                                              webkit_user_style_sheet_unref>>;
using WebKitScriptMessageReplyPtr =
    GRefPtr<WebKitScriptMessageReply,
            RefCounting<WebKitScriptMessageReply, webkit_script_message_reply_ref,
                        webkit_script_message_reply_unref>>;
using WebKitScriptDialogPtr =
    GRefPtr<WebKitScriptDialog,
            RefCounting<WebKitScriptDialog, webkit_script_dialog_ref, webkit_script_dialog_unref>>;

// The engine's cookie store hands out and takes cookies as plain copies.
using SoupCookiePtr = std::unique_ptr<SoupCookie, GFreeWith<soup_cookie_free>>;

}  // namespace corvella::fw
