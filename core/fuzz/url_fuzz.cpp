// Parses arbitrary bytes as a URL, alone and against a few bases, and checks what must hold for
// every URL the parser accepts: its serialised form reads back as itself, also after its query
// is rewritten, and the form encoding reads back what it wrote.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_rules.h"
#include "url/form_urlencoded.h"
#include "url/percent_encoding.h"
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

void check(const std::optional<Url>& url, std::string_view input) {
  if (!url) return;
  require_reads_back(*url);
  (void)url->origin();
  (void)url->path_segments();

  const FormPairs pairs = url->query_pairs();
  Url rewritten = *url;
  rewritten.set_query_pairs(pairs);
  require_reads_back(rewritten);
  require(rewritten.query_pairs() == pairs);

  rewritten.append_query_pair(input.substr(0, 16), input.substr(input.size() / 2));
  require_reads_back(rewritten);
  require(rewritten.query_pairs().size() == pairs.size() + 1);
}

const std::vector<Url>& bases() {
  static const std::vector<Url> parsed = [] {
    std::vector<Url> urls;
    for (const char* text : {"https://user:pw@demo.corvella.page:8443/a/b/c?q=1#f",
                             "file:///C:/dir/file.txt", "corvella://open/demo/x", "mailto:x@y"}) {
      urls.push_back(*corvella::core::parse_url(text));
    }
    return urls;
  }();
  return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The URL code keeps its own UTF-8 validator; it must agree with the shared one.
  require(corvella::core::is_valid_utf8(input) ==
          corvella::core::percent_encoding_is_valid_utf8(input));

  check(corvella::core::parse_url(input), input);
  for (const Url& base : bases()) check(corvella::core::parse_url(input, &base), input);

  const FormPairs pairs = corvella::core::parse_form_urlencoded(input);
  require(corvella::core::parse_form_urlencoded(corvella::core::serialize_form_urlencoded(pairs)) ==
          pairs);
  return 0;
}
