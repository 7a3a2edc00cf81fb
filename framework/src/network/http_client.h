// The one HTTP client of the shell's native requests. One thread drives every transfer through a
// single multi handle, so any number of requests are in flight at once, no caller's thread waits
// on the network unless it asks to, and connections, name lookups and TLS sessions are reused
// without being shared between threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace corvella::fw {

struct HttpRequest {
  std::string method = "GET";
  // Sent as it stands: callers parse and check it first, and pass the serialised form.
  std::string url;
  // In this order. An empty value is sent as an empty field. Names and values holding CR, LF or
  // NUL are refused before anything is sent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::string user_agent;  // empty: no user-agent field
  // The answer's body is measured while it arrives; the transfer stops once it passes this.
  std::size_t max_body_bytes = std::size_t{1} << 20;
  // For the whole exchange, from the first name lookup to the last byte.
  std::chrono::milliseconds time_limit{30000};
};

struct HttpAnswer {
  long status = 0;
  // The final answer's fields, names in lower case, in the order they came.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

enum class HttpFailure { kTimeout, kTooLarge, kBadRequest, kTransport };

struct HttpError {
  HttpFailure kind = HttpFailure::kTransport;
  std::string text;  // the transport's own words
  // The answer's status line had arrived: the failure cut the answer short.
  bool answer_begun = false;
  // That answer's status, 0 when none arrived. A caller that takes only some statuses decides
  // on it before it looks at why the body failed: a refused answer with a long body is refused
  // for its status, not for its length.
  long status = 0;
};

using HttpResult = core::Result<HttpAnswer, HttpError>;

// Starts the request; `done` runs once, on the client's thread: hand anything slow or anything
// that touches GTK to another thread. Redirects are never followed; proxies come from the
// environment and trust from the system.
void http_send(HttpRequest request, std::function<void(HttpResult)> done);

// Sends the request and waits for its answer. For threads of their own; never the main thread.
HttpResult http_send_and_wait(HttpRequest request);

// The first value of the answer's field `name` (lower case), if it has one.
std::optional<std::string> answer_header(const HttpAnswer& answer, std::string_view name);

// The answer's status, also when its body failed (see HttpError::status); 0 when none arrived.
long answer_status(const HttpResult& result);

}  // namespace corvella::fw
