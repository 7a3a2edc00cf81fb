// The bridge endpoint: app pages post their requests to "corvella-bridge://localhost/".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include "application/application.h"

namespace corvella::apphost {

struct BridgeHttpRequest {
  std::string method;
  std::optional<std::string> origin;
  std::string body;
  bool body_cut = false;  // the body was larger than the endpoint reads; it is dropped
};

struct BridgeHttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;
};

// Ties the request to the app window that sent it, runs the bridge checks and, for a request
// that passed them, the confirmation and the capability's handler. Main thread.
BridgeHttpResponse serve_bridge_request(fw::App& app, const std::string& label,
                                        const BridgeHttpRequest& request);

// The scheme handler: every request gets exactly one response before it returns.
void bridge_scheme_handler(fw::App& app, WebKitURISchemeRequest* request, const std::string& label);

// Asks the person before a request that needs their tap; true when they confirmed.
bool confirm_bridge_request(const std::string& app_name, std::string_view capability_id,
                            const std::optional<nlohmann::json>& args);

}  // namespace corvella::apphost
