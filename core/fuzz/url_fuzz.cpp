// Parses arbitrary bytes as a URL, alone or against one of a few bases (picked by the first
// byte), and checks what must hold for every URL the parser accepts: its serialised form reads
// back as itself. One parse and one read-back per input keep the target fast; the query
// rewriting checks live in url_query_fuzz.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace {

using corvella::core::Url;

void require(bool holds) {
  if (!holds) std::abort();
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
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // 0 to 3 pick a base; anything else parses the input alone.
  const Url* base = data[0] < bases().size() ? &bases()[data[0]] : nullptr;

  const auto url = corvella::core::parse_url(input, base);
  if (!url) return 0;
  const std::string href = url->href();
  const auto reread = corvella::core::parse_url(href);
  require(reread.has_value() && reread->href() == href);
  (void)url->origin();
  (void)url->path_segments();
  return 0;
}
