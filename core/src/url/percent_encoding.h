// Percent-encoding shared by the URL parser and the form encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvella::core {

// The byte sets that get percent-encoded in each part of a URL. Each byte >= 0x80 is in every set.
enum class PercentEncodeSet : uint8_t {
  kC0Control = 1 << 0,
  kFragment = 1 << 1,
  kQuery = 1 << 2,
  kSpecialQuery = 1 << 3,
  kPath = 1 << 4,
  kUserinfo = 1 << 5,
  kComponent = 1 << 6,
  kFormUrlencoded = 1 << 7,
};

bool percent_encoding_needed(PercentEncodeSet set, unsigned char byte);

// The length of `text` with each byte of `set` written as %XX.
size_t percent_encoded_size(std::string_view text, PercentEncodeSet set);

// Appends `utf8` to `out`, writing each byte of `set` as %XX (upper-case hex). With
// `space_as_plus`, a space is written as '+' instead.
void percent_encoding_append(std::string& out, std::string_view utf8, PercentEncodeSet set,
                             bool space_as_plus = false);

// Appends one byte, encoded when it is in `set`.
void percent_encoding_append_byte(std::string& out, unsigned char byte, PercentEncodeSet set);

// Replaces each %XX (hex digits of either case) with its byte; other bytes stay as they are.
// With `plus_as_space`, a '+' written as such reads as a space (an encoded one, %2B, stays '+').
std::string percent_encoding_decode(std::string_view input, bool plus_as_space = false);

}  // namespace corvella::core
