// The launcher's proxied fetch: the launcher page hands requests for the maker's services to the
// shell, which sends them natively to a fixed set of origins and hands back status, headers and
// text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "host/host_error.h"
#include "network/fetch_rules.h"

namespace corvella::apphost {

struct FetchRequest {
  std::string url;
  std::string method;  // sent exactly as written
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

// Reads the command's argument: an object with "url" (string), "method" (string), "headers"
// (array of [name, value] string pairs) and "body" (string, null or absent); other members are
// ignored. The error is the reason text alone, e.g. "headers: expected an array of [name, value]
// string pairs".
core::Result<FetchRequest, std::string> read_fetch_request(const nlohmann::json& value);

// "Corvella/" + version + " (linux)".
std::string fetch_user_agent(std::string_view version_text);

// Sends the request when its origin is trusted and its method is a token, and answers
// {"status", "headers", "body"} in that order. Any answer status is an answer. Refusals are
// HostError Refused; transport failures are Failed with the HTTP client's description, or
// "response too large" for a body past 8388608 bytes. Blocks the calling thread for at most the
// request's time limit.
core::Result<nlohmann::ordered_json, HostError> shell_fetch(const FetchRequest& request,
                                                            const core::TrustedOrigins& origins,
                                                            const std::string& version_text);

}  // namespace corvella::apphost
