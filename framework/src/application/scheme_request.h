// Requests to a custom URI scheme and their replies as plain values: the handler reads the
// request and finishes it through its reply exactly once, from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/answer_once.h"

namespace corvella::fw {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
  std::string window_label;  // the window of the requesting web view, or empty
  std::string method;
  std::string url;
  std::string path;
  HeaderList headers;  // as received, in order
  std::string body;
  // The body was longer than the scheme reads; `body` is then empty.
  bool body_cut = false;

  // The value of the first header of that name (ASCII letters compared without case).
  std::optional<std::string> header(std::string_view name) const;
};

struct SchemeResponse {
  int status = 200;
  HeaderList headers;  // sent in this order
  std::string body;
  // The content type the web engine is told besides the headers; none leaves it to the engine.
  std::optional<std::string> content_type;
};

// A request that gets no response: the page sees a failed load.
struct SchemeFailure {
  std::string message;
};

using SchemeOutcome = std::variant<SchemeResponse, SchemeFailure>;

inline constexpr std::string_view kSchemeReplyDropped = "the request was dropped unanswered";

// Finishes one request. Copies share the request: the first answer or failure of any copy
// finishes it, later ones are ignored, and when the last copy goes unanswered the request fails.
class SchemeReply {
 public:
  using Finish = AnswerOnce<SchemeOutcome>::Deliver;
  explicit SchemeReply(Finish finish)
      : once_(std::move(finish), SchemeFailure{std::string(kSchemeReplyDropped)}) {}

  // Any thread; false when the request was finished before.
  bool answer(SchemeResponse response) const { return once_.give(std::move(response)); }
  bool fail(std::string message) const { return once_.give(SchemeFailure{std::move(message)}); }
  bool finished() const { return once_.given(); }

 private:
  AnswerOnce<SchemeOutcome> once_;
};

}  // namespace corvella::fw
