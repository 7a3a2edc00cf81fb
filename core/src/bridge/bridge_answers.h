// The two answer texts an app page receives over the bridge, and the bridge's error codes.
//
// Answers are compact JSON with their members in byte order of the names, so that a page (and a
// test) can compare them as text: {"error":{"code":..,"message":..},"id":..,"ok":false,"v":..}
// and {"id":..,"ok":true,"result":..,"v":..}.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace corvella::core {

// The bridge protocol's error vocabulary. The numbers are part of the protocol.
enum class BridgeErrorCode : std::uint8_t {
  kUnsupported = 0,
  kInvalidArgument = 1,
  kTooLarge = 2,  // in the vocabulary; this build drops an oversized body instead
  kBusy = 3,
  kDenied = 4,
  kNeedsPermission = 5,
  kNeedsUpdate = 6,
  kDisabled = 7,
  kRefusedByStore = 8,
  kUnsupportedDevice = 9,
  kUnsupportedPlatform = 10,
  kNotDeclared = 11,
  kNeedsUserActivation = 12,
  kCancelled = 13,
  kFailed = 14,
};

inline constexpr std::size_t kBridgeErrorCodeCount = 15;

// "unsupported", "invalid_argument", ... "failed"; the empty text for a value outside the
// enumeration.
std::string_view bridge_error_code_word(BridgeErrorCode code);

// {"error":{"code":<word>,"message":<message>},"id":<id>,"ok":false,"v":<v>}
std::string bridge_error_answer(std::uint32_t v, std::string_view id, BridgeErrorCode code,
                                std::string_view message);

// {"id":<id>,"ok":true,"result":<result>,"v":<v>}; objects inside the result come out with
// their members in byte order too.
std::string bridge_success_answer(std::uint32_t v, std::string_view id,
                                  const nlohmann::json& result);

// The same with a result already written as compact JSON, members in byte order.
std::string bridge_success_answer_text(std::uint32_t v, std::string_view id,
                                       std::string_view result_json);

}  // namespace corvella::core
