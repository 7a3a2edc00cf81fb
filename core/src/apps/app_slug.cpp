/*
 * Checks text against the slug rules and wraps only text that passes: length first, then the
 * "xn--" prefix, the first and last byte, then every byte.
 */
#include "apps/app_slug.h"

#include "base/ascii.h"

namespace corvella::core {

std::optional<AppSlug> AppSlug::parse(std::string_view text) {
  if (text.empty() || text.size() > 63) return std::nullopt;
  if (text.starts_with("xn--")) return std::nullopt;
  if (text.back() == '-' || !is_ascii_lower_alphanumeric(text.front())) return std::nullopt;
  for (const char c : text) {
    if (!is_ascii_lower_alphanumeric(c) && c != '-') return std::nullopt;
  }
  return AppSlug(std::string(text));
}

}  // namespace corvella::core
