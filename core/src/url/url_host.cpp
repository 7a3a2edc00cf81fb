/*
 * Turns a URL's host text into its serialised form, or nothing when it is invalid. "[...]" is read
 * as IPv6 and written back compressed. An opaque host is checked for forbidden bytes and encoded.
 * Other text is percent-decoded, brought to ASCII by the shared ICU UTS #46 handle or by
 * lower-casing, and checked for forbidden bytes. When its last label is a number it is read as
 * IPv4 and written back dotted.
 */
#include "url/url_host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/ascii.h"
#include "base/text_rules.h"
#include "url/percent_encoding.h"

namespace corvella::core {
namespace {

// '%' is allowed, so an opaque host keeps its escapes.
bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Also refuses C0 controls, '%' and DEL, which decoding can produce: "a%2Fb" decodes to "a/b" and
// fails.
bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- IPv4 -------------------------------------------------------------------------------------

// Parses one dotted part in decimal, octal (leading 0) or hex (0x). Values above 2^32 saturate,
// since anything that large is refused anyway.
std::optional<uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // Prefixes need two bytes, so "0" reads as decimal 0; "0x" leaves no digits and reads 0; "09"
  // fails as octal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : part) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex_digit(c)) digit = ascii_hex_value(c);
    if (radix != 16 && c >= '0' && c < '0' + radix) digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * radix + digit;
    // Capping at 2^33 keeps value * 16 + 15 inside uint64_t however many digits follow.
    if (value > (uint64_t{1} << 33)) value = uint64_t{1} << 33;
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;
    domain.remove_suffix(1);
  }
  const size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         parse_ipv4_number(last).has_value();
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out.push_back('.');
  }
  return out;
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  // One trailing dot is dropped; with two, the empty last part fails.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = input.find('.', start);
    const std::string_view part = input.substr(start, dot - start);
    if (count == 4) return std::nullopt;
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Every part but the last must fit one byte.
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers[count - 1] >= (uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  uint64_t address = numbers[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return serialize_ipv4(static_cast<uint32_t>(address));
}

// ---- IPv6 -------------------------------------------------------------------------------------

using Ipv6Pieces = std::array<uint16_t, 8>;

// Reads the dotted IPv4 tail of an IPv6 address into pieces 6 and 7 (or wherever `piece` is).
bool parse_ipv6_ipv4_tail(std::string_view input, size_t pointer, Ipv6Pieces& pieces,
                          size_t& piece) {
  // Four numbers need two pieces, so the tail must start by piece 6.
  if (piece > 6) return false;
  int numbers_seen = 0;
  while (pointer < input.size()) {
    int value = -1;
    if (numbers_seen > 0) {
      if (input[pointer] != '.' || numbers_seen >= 4) return false;
      ++pointer;
    }
    if (pointer >= input.size() || !is_ascii_digit(input[pointer])) return false;
    while (pointer < input.size() && is_ascii_digit(input[pointer])) {
      const int digit = input[pointer] - '0';
      if (value == 0) return false;
      value = value < 0 ? digit : value * 10 + digit;
      if (value > 255) return false;
      ++pointer;
    }
    pieces[piece] = static_cast<uint16_t>(pieces[piece] * 0x100 + value);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece;
  }
  return numbers_seen == 4;
}

std::optional<Ipv6Pieces> parse_ipv6(std::string_view input) {
  Ipv6Pieces pieces{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  auto at = [&](size_t i) { return i < input.size() ? input[i] : '\0'; };
  // A leading ':' is valid only as "::", which sets compression at piece 1.
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    pointer = 2;
    compress = ++piece;
  }
  while (pointer < input.size()) {
    if (piece == 8) return std::nullopt;
    if (input[pointer] == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    // A fifth hex digit is neither ':' nor '.' and fails below.
    while (length < 4 && pointer < input.size() && is_ascii_hex_digit(input[pointer])) {
      value = value * 16 + ascii_hex_value(input[pointer]);
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      // Those digits were the first IPv4 number, so the tail is reread from their start.
      if (!parse_ipv6_ipv4_tail(input, pointer - length, pieces, piece)) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A trailing single ':' fails.
      if (pointer >= input.size()) return std::nullopt;
    } else if (pointer < input.size()) {
      return std::nullopt;
    }
    pieces[piece++] = static_cast<uint16_t>(value);
  }
  // "1::2" reads as [1, 2, 0, ...] with compress 1 and becomes [1, 0, 0, 0, 0, 0, 0, 2].
  if (compress) {
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return pieces;
}

std::string serialize_ipv6(const Ipv6Pieces& pieces) {
  // The first longest run of two or more zero pieces is written as "::".
  size_t best_start = 8, best_length = 1;
  // Strict > keeps the earlier of equal runs, and best_length 1 leaves single zeros: [1, 0, 0, 2,
  // 0, 0, 0, 3] compresses pieces 4 to 6.
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore0 && pieces[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // At piece 0 both colons are written, elsewhere the previous piece wrote one: "[1::2]",
      // "[::]".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char hex[8];
    const int length = std::snprintf(hex, sizeof hex, "%x", pieces[i]);
    out.append(hex, length);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- Opaque hosts and domains -----------------------------------------------------------------

std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  std::string out;
  // Spaces were refused above, so only C0 controls and bytes above 0x7F get encoded.
  percent_encoding_append(out, input, PercentEncodeSet::kC0Control);
  return out;
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

const UIDNA* uts46() {
  // A function-local static initialises once, even with concurrent callers; a failed open stays
  // nullptr for the process.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna([] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }());
  return idna.get();
}

// Hyphen placement (CheckHyphens=false) and DNS lengths (VerifyDnsLength=false) do not count.
constexpr uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> icu_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  // Keeps sizes within int32_t for ICU; without a handle every IDNA domain fails.
  if (idna == nullptr || domain.size() > INT32_MAX / 4) return std::nullopt;
  std::string out(domain.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    // ICU reports the needed length, so the second attempt fits.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(length);
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    out.resize(length);
    return out;
  }
  return std::nullopt;
}

// An ASCII domain without Punycode labels only needs lower-casing.
bool needs_idna(std::string_view domain) {
  // "Example.COM" only lower-cases; a non-ASCII byte or a label starting "xn--" in any case goes
  // through ICU.
  size_t label_start = 0;
  for (size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) return true;
    if (i == label_start && i + 4 <= domain.size() && (c | 0x20) == 'x' &&
        (domain[i + 1] | 0x20) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-') {
      return true;
    }
    if (c == '.') label_start = i + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> url_domain_to_ascii(std::string_view domain) {
  std::optional<std::string> ascii;
  if (needs_idna(domain)) {
    ascii = icu_to_ascii(domain);
  } else {
    ascii.emplace(domain);
    for (char& c : *ascii) c = to_ascii_lower(c);
  }
  // An empty result fails, so "" is never a domain.
  if (!ascii || ascii->empty()) return std::nullopt;
  return ascii;
}

std::optional<std::string> url_parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
    if (!pieces) return std::nullopt;
    return serialize_ipv6(*pieces);
  }
  if (is_opaque) return parse_opaque_host(input);
  // Decoding first lets escapes join the mapping: "%41.com" becomes "a.com".
  const std::string decoded = percent_encoding_decode(input);
  std::optional<std::string> ascii;
  if (is_valid_utf8(decoded)) {
    ascii = url_domain_to_ascii(decoded);
  } else {
    std::string scrubbed;
    append_repaired_utf8(scrubbed, decoded);
    ascii = url_domain_to_ascii(scrubbed);
  }
  if (!ascii) return std::nullopt;
  // Runs on the ASCII result, so forbidden bytes that decoding produced are refused too.
  for (char c : *ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // A failed IPv4 parse fails the whole host.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace corvella::core
