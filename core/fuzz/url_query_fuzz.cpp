// Reads arbitrary bytes as a form-encoded query and as a URL's query: the form encoding reads
// back what it wrote, and a URL whose query is rewritten from its pairs, or gets one more pair,
// still reads back as itself with the pairs it was given.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const FormPairs pairs = corvella::core::parse_form_urlencoded(input);
  require(corvella::core::parse_form_urlencoded(corvella::core::serialize_form_urlencoded(pairs)) ==
          pairs);

  static const Url base = *corvella::core::parse_url("https://demo.corvella.page/a/b?q=1#f");
  auto url = corvella::core::parse_url(input, &base);
  if (!url) return 0;
  const FormPairs url_pairs = url->query_pairs();
  url->set_query_pairs(url_pairs);
  require_reads_back(*url);
  require(url->query_pairs() == url_pairs);

  url->append_query_pair(input.substr(0, 16), input.substr(input.size() / 2));
  require_reads_back(*url);
  require(url->query_pairs().size() == url_pairs.size() + 1);
  return 0;
}
