// One bridge message as an app page posts it, and the two ways of reading it: strictly, as the
// request it must be, and leniently, only far enough to address an error answer to its sender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvella::core {

// Larger bodies are dropped before any parsing.
inline constexpr std::size_t kMaxBridgeBodyBytes = 786432;

// The longest request id a page may use.
inline constexpr std::size_t kMaxBridgeRequestIdBytes = 64;

// One bridge message. Written either as an object with exactly these members or as an array of
// 4 to 6 values in the order v, id, cap, method, args, activation.
struct RawRequest {
  std::uint32_t v = 0;
  std::string id;   // not yet checked: see is_bridge_request_id
  std::string cap;  // capability id
  std::string method;
  std::optional<nlohmann::json> args;  // a null "args" reads as absent
  bool activation = false;             // the page's claim that a user gesture started the request

  bool operator==(const RawRequest&) const = default;
};

// Reads the body as a RawRequest: exactly one JSON value with JSON white space around it; no
// member besides the six, none twice, none of the wrong type ("v" an integer of 0 to 2^32-1,
// "activation" a boolean, so a null "activation" is refused), and more than six array values
// refused. The error text is for diagnostics only.
Result<RawRequest, std::string> read_raw_request(std::string_view body);

// What an unreadable message still says about its sender.
struct BridgeRequestHead {
  std::uint32_t v = 0;
  std::string id;

  bool operator==(const BridgeRequestHead&) const = default;
};

// Reads the body as any JSON value (a member given twice keeps its last value) and takes "v"
// and "id" from it: only from an object, only a "v" that is an integer of 0 to 2^32-1 and an
// "id" passing is_bridge_request_id. Nothing otherwise.
std::optional<BridgeRequestHead> read_bridge_request_head(std::string_view body);

// What the bridge makes of a body: the request read_raw_request gives, or failing that the head
// read_bridge_request_head gives (to address an error answer to), or neither. The body is
// parsed once; a second, lenient parse only when a member is given twice, the one thing the
// two readings differ on.
struct BridgeMessageReading {
  std::optional<RawRequest> request;
  std::optional<BridgeRequestHead> head;  // only without a request
};
BridgeMessageReading read_bridge_message(std::string_view body);

// 1 to 64 bytes of A-Z, a-z, 0-9, '-' and '_'. Ids are echoed back in answers, so only these
// are ever answered.
bool is_bridge_request_id(std::string_view id);

}  // namespace corvella::core
