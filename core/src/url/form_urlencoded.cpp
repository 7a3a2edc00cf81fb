/*
 * Parses and serialises application/x-www-form-urlencoded text on top of the percent-encoding
 * helpers. Both directions force well-formed UTF-8: decoded names and values, and text about to be
 * encoded, are repaired with append_repaired_utf8 when they are invalid. Each public function
 * first counts the room its output needs, then fills it.
 */
#include "url/form_urlencoded.h"

#include "base/text_rules.h"
#include "url/percent_encoding.h"

namespace corvella::core {
namespace {

// Decoding can produce bytes that are not UTF-8, such as "%FF"; only then is a repaired copy
// built.
std::string decode_form_text(std::string_view text) {
  std::string decoded = percent_encoding_decode(text, /*plus_as_space=*/true);
  if (is_valid_utf8(decoded)) return decoded;
  std::string scrubbed;
  append_repaired_utf8(scrubbed, decoded);
  return scrubbed;
}

}  // namespace

FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs pairs;
  // One pair per non-empty sequence: room for them all is made at once.
  size_t sequences = 0;
  size_t from = 0;
  // For "a&&b&": amps at 1, 2 and 4 count sequences before the first and third, and nothing
  // follows the last, giving 2.
  for (size_t amp = input.find('&'); amp != std::string_view::npos; amp = input.find('&', from)) {
    if (amp > from) ++sequences;
    from = amp + 1;
  }
  if (from < input.size()) ++sequences;
  pairs.reserve(sequences);
  size_t start = 0;
  // Using <= also takes the text after the last '&'. Once end reaches the size, start passes it
  // and the loop stops.
  while (start <= input.size()) {
    size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view sequence = input.substr(start, end - start);
    if (!sequence.empty()) {
      // The split is at the first '=' only, so "a=b=c" gives value "b=c". With no '=', the value
      // is empty.
      const size_t equals = sequence.find('=');
      const std::string_view name = sequence.substr(0, equals);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view() : sequence.substr(equals + 1);
      pairs.emplace_back(decode_form_text(name), decode_form_text(value));
    }
    start = end + 1;
  }
  return pairs;
}

void form_urlencoded_append(std::string& out, std::string_view text) {
  if (is_valid_utf8(text)) {
    // The true writes a space as '+'.
    percent_encoding_append(out, text, PercentEncodeSet::kFormUrlencoded, true);
    return;
  }
  std::string scrubbed;
  append_repaired_utf8(scrubbed, text);
  percent_encoding_append(out, scrubbed, PercentEncodeSet::kFormUrlencoded, true);
}

std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string out;
  // Room for the whole text at once; only the rare ill-formed UTF-8 can make it grow again.
  size_t size = 0;
  // The 2 covers each pair's '=' and '&'. Sizes come from the unrepaired text, so repaired bytes
  // can need more room.
  for (const auto& [name, value] : pairs) {
    size += percent_encoded_size(name, PercentEncodeSet::kFormUrlencoded) +
            percent_encoded_size(value, PercentEncodeSet::kFormUrlencoded) + 2;
  }
  out.reserve(size);
  for (const auto& [name, value] : pairs) {
    // '=' is always written, so after any pair out is non-empty, and even an empty first pair gets
    // its separator.
    if (!out.empty()) out.push_back('&');
    form_urlencoded_append(out, name);
    out.push_back('=');
    form_urlencoded_append(out, value);
  }
  return out;
}

}  // namespace corvella::core
