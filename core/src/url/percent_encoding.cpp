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

// Where the well-formed UTF-8 starting at `from` ends: the first ill-formed sequence, with `*bad`
// set to the length of its maximal ill-formed subpart, or the end.
size_t well_formed_utf8_end(std::string_view input, size_t from, size_t* bad) {
  size_t i = from;
  while (i < input.size()) {
    // ASCII, by far the most common, is passed over eight bytes at a time.
    uint64_t eight = 0;
    if (i + sizeof eight <= input.size()) {
      std::memcpy(&eight, input.data() + i, sizeof eight);
      if ((eight & 0x8080808080808080u) == 0) {
        i += sizeof eight;
        continue;
      }
    }
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = utf8_sequence_length(input, i, bad);
    if (length == 0) return i;
    i += length;
  }
  return i;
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

void percent_encoding_append_scrubbed_utf8(std::string& out, std::string_view input) {
  out.reserve(out.size() + input.size());
  size_t i = 0;
  while (i < input.size()) {
    // Well-formed text is copied a run at a time, not a sequence at a time.
    size_t bad = 0;
    const size_t run_end = well_formed_utf8_end(input, i, &bad);
    out.append(input.substr(i, run_end - i));
    if (run_end == input.size()) break;
    out.append(kReplacement);
    i = run_end + bad;
  }
}

bool percent_encoding_is_valid_utf8(std::string_view input) {
  size_t bad = 0;
  return well_formed_utf8_end(input, 0, &bad) == input.size();
}

}  // namespace corvella::core
