// The bridge endpoint: app pages post their requests to "corvella-bridge://localhost/".
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/application.h"

namespace corvella::apphost {

// Far above any request the bridge answers; a larger body is refused without being read whole.
inline constexpr std::size_t kBridgeBodyReadCap = 4 * 1024 * 1024;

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

using BridgeRespond = std::function<void(BridgeHttpResponse response)>;

// Ties the request to the app window that sent it, runs the bridge checks and, for a request
// that passed them, the confirmation and the capability's handler. `respond` runs once: at once,
// or, while a confirmation waits for the person, when they answer. Main thread.
void serve_bridge_request(fw::App& app, const std::string& label, const BridgeHttpRequest& request,
                          BridgeRespond respond);

// The scheme handler: every request is finished exactly once, by its reply.
void bridge_scheme_handler(fw::App& app, fw::SchemeRequest request, fw::SchemeReply reply);

// Asks the person, without waiting, before a request of the window `label` that needs their tap;
// `answered` gets true when they confirmed, false when they refused, dismissed the question or
// the window went first. Main thread.
void confirm_bridge_request(fw::App& app, const std::string& label, const std::string& app_name,
                            std::string_view capability_id,
                            const std::optional<nlohmann::json>& args,
                            std::function<void(bool confirmed)> answered);

}  // namespace corvella::apphost
