/*
 * Parses the text once and keeps a view of it beside the URL, so the text must outlive the result.
 */
#include "links/parsed_link.h"

namespace corvella::core {

std::optional<ParsedLink> parse_link(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  return ParsedLink{text, std::move(*url)};
}

}  // namespace corvella::core
