#include "apps/account_id.h"

#include <algorithm>

namespace corvella::core {
namespace {

bool is_id_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::optional<std::string> parse_account_id(std::string_view text) {
  if (text.empty() || text.size() > 128 || text == "-") return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), is_id_byte)) return std::nullopt;
  return std::string(text);
}

}  // namespace corvella::core
