#include "apps/app_slug.h"

namespace corvella::core {
namespace {

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::optional<AppSlug> AppSlug::parse(std::string_view text) {
  if (text.empty() || text.size() > 63) return std::nullopt;
  if (text.starts_with("xn--")) return std::nullopt;
  if (text.back() == '-' || !is_lower_alnum(text.front())) return std::nullopt;
  for (const char c : text) {
    if (!is_lower_alnum(c) && c != '-') return std::nullopt;
  }
  return AppSlug(std::string(text));
}

}  // namespace corvella::core
