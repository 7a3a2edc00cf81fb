// An address from outside, parsed once. Some rules judge how an address is written (an authority
// in a form the parser would rewrite does not count), the others judge the URL the parser made of
// it; both read this one value instead of parsing the text again.
#pragma once

#include <optional>
#include <string_view>

#include "url/url.h"

namespace corvella::core {

struct ParsedLink {
  std::string_view text;  // as it came; the caller keeps it alive
  Url url;
};

// Nothing when the text is not a URL.
std::optional<ParsedLink> parse_link(std::string_view text);

}  // namespace corvella::core
