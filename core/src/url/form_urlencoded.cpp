#include "url/form_urlencoded.h"

#include "url/percent_encoding.h"

namespace corvella::core {
namespace {

std::string decode_form_text(std::string_view text) {
  std::string plus_as_space(text);
  for (char& c : plus_as_space) {
    if (c == '+') c = ' ';
  }
  std::string decoded = percent_encoding_decode(plus_as_space);
  if (percent_encoding_is_valid_utf8(decoded)) return decoded;
  std::string scrubbed;
  percent_encoding_append_scrubbed_utf8(scrubbed, decoded);
  return scrubbed;
}

}  // namespace

FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs pairs;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view sequence = input.substr(start, end - start);
    if (!sequence.empty()) {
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
  if (percent_encoding_is_valid_utf8(text)) {
    percent_encoding_append(out, text, PercentEncodeSet::kFormUrlencoded, true);
    return;
  }
  std::string scrubbed;
  percent_encoding_append_scrubbed_utf8(scrubbed, text);
  percent_encoding_append(out, scrubbed, PercentEncodeSet::kFormUrlencoded, true);
}

std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    form_urlencoded_append(out, name);
    out.push_back('=');
    form_urlencoded_append(out, value);
  }
  return out;
}

}  // namespace corvella::core
