// The sending half of the launcher's proxied fetch, without the origin and method checks; kept
// apart so that it can be exercised against a local server.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "host/host_error.h"
#include "network/shell_fetch.h"
#include "url/url.h"

namespace corvella::apphost {

struct FetchAnswer {
  std::uint16_t status = 0;
  // One pair per header value of the final answer, names in lower case, values that are not
  // only tab and 0x20..0x7E left out.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // UTF-8, ill-formed bytes replaced by U+FFFD
};

inline constexpr std::string_view kResponseTooLarge = "response too large";

// Sends `request` to `url` (the parse of request.url; its serialised form is what goes on the
// wire) with one fresh client: no redirects followed, `timeout_s` for the whole exchange,
// withheld headers left out, an invalid header name or value failing before anything is sent.
core::Result<FetchAnswer, HostError> send_fetch(const core::Url& url, const FetchRequest& request,
                                                unsigned timeout_s, const std::string& user_agent);

// {"status": ..., "headers": [[name, value], ...], "body": ...} in this order.
nlohmann::ordered_json fetch_answer_value(const FetchAnswer& answer);

}  // namespace corvella::apphost
