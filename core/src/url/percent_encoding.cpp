#include "url/percent_encoding.h"

#include <array>

#include "base/ascii.h"

namespace corvella::core {
namespace {

constexpr uint8_t bit(PercentEncodeSet set) { return static_cast<uint8_t>(set); }

// Each set adds bytes to a smaller one; the table holds one bit per set for every byte.
constexpr std::array<uint8_t, 256> build_set_table() {
  std::array<uint8_t, 256> table{};
  auto add = [&table](std::string_view bytes, uint8_t bits) {
    for (char c : bytes) table[static_cast<unsigned char>(c)] |= bits;
  };
  const uint8_t all = 0xFF;
  for (int b = 0; b < 0x20; ++b) table[b] = all;
  for (int b = 0x7F; b < 0x100; ++b) table[b] = all;
  const uint8_t query_and_up =
      bit(PercentEncodeSet::kQuery) | bit(PercentEncodeSet::kSpecialQuery) |
      bit(PercentEncodeSet::kPath) | bit(PercentEncodeSet::kUserinfo) |
      bit(PercentEncodeSet::kComponent) | bit(PercentEncodeSet::kFormUrlencoded);
  const uint8_t path_and_up = bit(PercentEncodeSet::kPath) | bit(PercentEncodeSet::kUserinfo) |
                              bit(PercentEncodeSet::kComponent) |
                              bit(PercentEncodeSet::kFormUrlencoded);
  const uint8_t userinfo_and_up = bit(PercentEncodeSet::kUserinfo) |
                                  bit(PercentEncodeSet::kComponent) |
                                  bit(PercentEncodeSet::kFormUrlencoded);
  const uint8_t component_and_up =
      bit(PercentEncodeSet::kComponent) | bit(PercentEncodeSet::kFormUrlencoded);
  add(" \"<>`", bit(PercentEncodeSet::kFragment));
  add(" \"#<>", query_and_up);
  add("'", bit(PercentEncodeSet::kSpecialQuery));
  add("?`{}", path_and_up);
  add("/:;=@[\\]^|", userinfo_and_up);
  add("$%&+,", component_and_up);
  add("!'()~", bit(PercentEncodeSet::kFormUrlencoded));
  return table;
}

constexpr std::array<uint8_t, 256> kSetTable = build_set_table();
constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or 0 with `*bad` set to the length of the
// maximal ill-formed subpart to replace.
size_t utf8_sequence_length(std::string_view s, size_t i, size_t* bad) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return 1;
  size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t k = 1; k <= needed; ++k) {
    if (i + k >= s.size()) {
      *bad = k;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(s[i + k]);
    if (byte < lower || byte > upper) {
      *bad = k;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

}  // namespace

bool percent_encoding_needed(PercentEncodeSet set, unsigned char byte) {
  return (kSetTable[byte] & bit(set)) != 0;
}

void percent_encoding_append_byte(std::string& out, unsigned char byte, PercentEncodeSet set) {
  if (kSetTable[byte] & bit(set)) {
    const char encoded[3] = {'%', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    out.append(encoded, 3);
  } else {
    out.push_back(static_cast<char>(byte));
  }
}

void percent_encoding_append(std::string& out, std::string_view utf8, PercentEncodeSet set,
                             bool space_as_plus) {
  for (char c : utf8) {
    if (space_as_plus && c == ' ') {
      out.push_back('+');
    } else {
      percent_encoding_append_byte(out, static_cast<unsigned char>(c), set);
    }
  }
}

std::string percent_encoding_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = ascii_hex_value(input[i + 1]);
      const int low = ascii_hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

void percent_encoding_append_scrubbed_utf8(std::string& out, std::string_view input) {
  size_t i = 0;
  while (i < input.size()) {
    size_t bad = 0;
    const size_t length = utf8_sequence_length(input, i, &bad);
    if (length == 0) {
      out.append(kReplacement);
      i += bad;
    } else {
      out.append(input.substr(i, length));
      i += length;
    }
  }
}

bool percent_encoding_is_valid_utf8(std::string_view input) {
  size_t i = 0;
  while (i < input.size()) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad = 0;
    const size_t length = utf8_sequence_length(input, i, &bad);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace corvella::core
