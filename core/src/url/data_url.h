// Recognising "data:" addresses, which carry their content in the address itself.
#pragma once

#include <string_view>

namespace corvella::core {

// The text begins with "data:", letters in any ASCII case. Nothing is trimmed first.
bool is_data_url(std::string_view text);

}  // namespace corvella::core
