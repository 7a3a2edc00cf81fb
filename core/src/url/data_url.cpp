/*
 * Checks, on the raw text, for a "data:" prefix in any ASCII case.
 */
#include "url/data_url.h"

#include "base/ascii.h"

namespace corvella::core {

bool is_data_url(std::string_view text) {
  return text.size() >= 5 && ascii_lower(text.substr(0, 5)) == "data:";
}

}  // namespace corvella::core
