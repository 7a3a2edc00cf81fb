#include "base/text_rules.h"

#include <cstdint>
#include <cstring>

namespace corvella::core {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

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

// Decodes the scalar value starting at `pos` and advances past it; kInvalid (without advancing)
// when the bytes there are not the shortest form of a scalar value.
char32_t next_scalar(std::string_view text, std::size_t& pos) {
  std::size_t bad = 0;
  const std::size_t length = utf8_sequence_length(text, pos, &bad);
  if (length == 0) return kInvalid;
  // The form is checked; what is left is the value bits of the lead byte, by sequence length.
  constexpr std::uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = static_cast<std::uint8_t>(text[pos]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) {
    value = (value << 6) | (static_cast<std::uint8_t>(text[pos + i]) & 0x3F);
  }
  pos += length;
  return value;
}

// Calls on_scalar for each scalar value; false when the text is not UTF-8.
template <class OnScalar>
bool for_each_scalar(std::string_view text, OnScalar on_scalar) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_scalar(text, pos);
    if (c == kInvalid) return false;
    on_scalar(c);
  }
  return true;
}

// Length of the white-space character that ends `text`, or 0.
std::size_t trailing_white_space_length(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    std::size_t pos = text.size() - length;
    const char32_t c = next_scalar(text, pos);
    if (c != kInvalid && pos == text.size()) return is_white_space(c) ? length : 0;
  }
  return 0;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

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

bool is_valid_utf8(std::string_view text) {
  size_t bad = 0;
  return well_formed_utf8_end(text, 0, &bad) == text.size();
}

void append_repaired_utf8(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  size_t i = 0;
  while (i < text.size()) {
    // Well-formed text is copied a run at a time, not a sequence at a time.
    size_t bad = 0;
    const size_t run_end = well_formed_utf8_end(text, i, &bad);
    out.append(text.substr(i, run_end - i));
    if (run_end == text.size()) break;
    out.append(kReplacement);
    i = run_end + bad;
  }
}

std::optional<std::size_t> count_scalar_values(std::string_view text) {
  std::size_t count = 0;
  if (!for_each_scalar(text, [&](char32_t) { ++count; })) return std::nullopt;
  return count;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string scalars;
  if (!for_each_scalar(text, [&](char32_t c) { scalars.push_back(c); })) return std::nullopt;
  return scalars;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string_view trim_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const char32_t c = next_scalar(text, next);
    if (c == kInvalid || !is_white_space(c)) break;
    pos = next;
  }
  text.remove_prefix(pos);
  while (std::size_t length = trailing_white_space_length(text)) text.remove_suffix(length);
  return text;
}

}  // namespace corvella::core
