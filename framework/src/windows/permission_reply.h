// The answer to one permission request of a web view (camera, microphone, location...), given
// exactly once: allowed or denied, now or after asking the person, and denied when it is dropped
// undecided.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <utility>

#include "base/answer_once.h"

namespace corvella::fw {

class PermissionReply {
 public:
  // Holds the request until it is decided; the decision reaches the web engine on the main
  // thread. A reply whose every copy goes undecided denies the request.
  explicit PermissionReply(WebKitPermissionRequest* request);
  // For callers that decide on their own; `decided` gets the first decision, or false.
  explicit PermissionReply(std::function<void(bool allowed)> decided)
      : once_(std::move(decided), false) {}

  // Any thread; false when the request was decided before.
  bool decide(bool allowed) const { return once_.give(allowed); }
  bool decided() const { return once_.given(); }

 private:
  AnswerOnce<bool> once_;
};

// Decides the permission requests of a window's web view; answers through the reply.
using PermissionHandler =
    std::function<void(WebKitWebView*, WebKitPermissionRequest*, PermissionReply)>;

}  // namespace corvella::fw
