/*
 * Looks up request headers by name, matching ASCII letters without regard to case and answering
 * the first match in received order.
 */
#include "application/scheme_request.h"

#include <glib.h>

namespace corvella::fw {

std::optional<std::string> SchemeRequest::header(std::string_view name) const {
  for (const auto& [header_name, value] : headers) {
    if (header_name.size() == name.size() &&
        g_ascii_strncasecmp(header_name.data(), name.data(), name.size()) == 0)
      return value;
  }
  return std::nullopt;
}

}  // namespace corvella::fw
