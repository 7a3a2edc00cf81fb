// The application/x-www-form-urlencoded format: name/value pairs of a URL query or form body.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::core {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Splits at '&', then at the first '='; '+' reads as a space and %XX sequences are decoded.
// Names and values are well-formed UTF-8 (ill-formed bytes become U+FFFD).
FormPairs parse_form_urlencoded(std::string_view input);

// Writes "name=value" pairs joined by '&', with a space as '+' and every other byte outside
// ASCII alphanumerics and *-._ percent-encoded.
std::string serialize_form_urlencoded(const FormPairs& pairs);

// Appends one name or value in that encoding.
void form_urlencoded_append(std::string& out, std::string_view text);

}  // namespace corvella::core
