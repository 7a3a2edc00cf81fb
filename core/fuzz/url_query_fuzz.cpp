// Reads arbitrary bytes as a form-encoded query and as a URL's query: the form encoding reads
// back what it wrote, and a URL whose query is rewritten from its pairs and then gets one more
// pair still reads back as itself with the pairs it was given.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_rules.h"
#include "url/form_urlencoded.h"
#include "url/url.h"

namespace {

using corvella::core::FormPairs;
using corvella::core::Url;

void require(bool holds) {
  if (!holds) std::abort();
}

void require_reads_back(const Url& url) {
  const std::string href = url.href();
  const auto reread = corvella::core::parse_url(href);
  require(reread.has_value() && reread->href() == href);
}

std::string repaired_utf8(std::string_view text) {
  if (corvella::core::is_valid_utf8(text)) return std::string(text);
  std::string repaired;
  corvella::core::append_repaired_utf8(repaired, text);
  return repaired;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const FormPairs pairs = corvella::core::parse_form_urlencoded(input);
  require(corvella::core::parse_form_urlencoded(corvella::core::serialize_form_urlencoded(pairs)) ==
          pairs);

  static const Url base = *corvella::core::parse_url("https://demo.corvella.page/a/b?q=1#f");
  auto url = corvella::core::parse_url(input, &base);
  if (!url) return 0;
  // One reading of the rewritten URL checks both rewrites: the pairs written back come first,
  // then the appended pair as its text (ill-formed UTF-8 repaired) after the form encoding.
  FormPairs expected = url->query_pairs();
  url->set_query_pairs(expected);
  const std::string_view name = input.substr(0, 16);
  const std::string_view value = input.substr(input.size() / 2);
  url->append_query_pair(name, value);
  expected.emplace_back(repaired_utf8(name), repaired_utf8(value));
  require_reads_back(*url);
  require(url->query_pairs() == expected);
  return 0;
}
