#include "url/percent_encoding.h"

#include <array>
#include <bit>
#include <cstring>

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

size_t percent_encoded_size(std::string_view text, PercentEncodeSet set) {
  const int set_shift = std::countr_zero(bit(set));
  size_t encoded = 0;
  for (char c : text) encoded += (kSetTable[static_cast<unsigned char>(c)] >> set_shift) & 1;
  return text.size() + 2 * encoded;
}

void percent_encoding_append(std::string& out, std::string_view utf8, PercentEncodeSet set,
                             bool space_as_plus) {
  // The room for the whole text is made once and the bytes are written straight into it: this
  // runs over every byte of every URL part, and a string call per byte is most of its cost. A
  // space written as '+' is counted as if it were encoded; the surplus is cut off at the end.
  const size_t start = out.size();
  out.resize(start + percent_encoded_size(utf8, set));
  char* next = out.data() + start;
  const uint8_t set_bit = bit(set);
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (space_as_plus && byte == ' ') {
      *next++ = '+';
    } else if ((kSetTable[byte] & set_bit) == 0) {
      *next++ = c;
    } else {
      next[0] = '%';
      next[1] = kHexDigits[byte >> 4];
      next[2] = kHexDigits[byte & 0xF];
      next += 3;
    }
  }
  out.resize(static_cast<size_t>(next - out.data()));
}

std::string percent_encoding_decode(std::string_view input, bool plus_as_space) {
  // Only a %XX (and a '+' that reads as a space) changes anything: the text between them is
  // copied in runs, straight into room made once for all of it.
  std::string out(input.size(), '\0');
  char* next = out.data();
  const auto copy_run = [&](size_t from, size_t to) {
    if (to == from) return;  // an empty view may have no data at all
    std::memcpy(next, input.data() + from, to - from);
    next += to - from;
  };
  constexpr size_t kNone = std::string_view::npos;
  size_t run_start = 0;
  size_t next_percent = input.find('%');
  size_t next_plus = plus_as_space ? input.find('+') : kNone;
  while (next_percent != kNone || next_plus != kNone) {
    if (next_plus < next_percent) {
      copy_run(run_start, next_plus);
      *next++ = ' ';
      run_start = next_plus + 1;
      next_plus = input.find('+', run_start);
      continue;
    }
    const size_t i = next_percent;
    const int high = i + 2 < input.size() ? ascii_hex_value(input[i + 1]) : -1;
    const int low = high >= 0 ? ascii_hex_value(input[i + 2]) : -1;
    if (low < 0) {
      // A '%' without two hex digits stays in the run as written.
      next_percent = input.find('%', i + 1);
      continue;
    }
    copy_run(run_start, i);
    *next++ = static_cast<char>(high * 16 + low);
    run_start = i + 3;
    next_percent = input.find('%', run_start);
  }
  copy_run(run_start, input.size());
  out.resize(static_cast<size_t>(next - out.data()));
  return out;
}

}  // namespace corvella::core
