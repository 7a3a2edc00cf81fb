#include "windows/permission_reply.h"

#include "base/gobject_ptr.h"
#include "base/main_thread.h"

namespace corvella::fw {
namespace {

void apply(WebKitPermissionRequest* request, bool allowed) {
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

}  // namespace

PermissionReply::PermissionReply(WebKitPermissionRequest* request)
    : once_(
          [held = GObjectPtr<WebKitPermissionRequest>::retain(request)](bool allowed) mutable {
            // The web engine's objects are touched and released on the main thread only.
            if (on_main_thread()) {
              apply(held.get(), allowed);
              held = {};
              return;
            }
            post_to_main([held = std::move(held), allowed] { apply(held.get(), allowed); });
          },
          false) {}

}  // namespace corvella::fw
