/*
 * Accepts an account id of 1 to 128 bytes drawn from ASCII letters, digits, '_' and '-', other
 * than a lone "-", and returns it unchanged.
 */
#include "apps/account_id.h"

#include <algorithm>

#include "base/ascii.h"

namespace corvella::core {
namespace {

bool is_id_byte(char c) { return is_ascii_alphanumeric(c) || c == '_' || c == '-'; }

}  // namespace

std::optional<std::string> parse_account_id(std::string_view text) {
  if (text.empty() || text.size() > 128 || text == "-") return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), is_id_byte)) return std::nullopt;
  return std::string(text);
}

}  // namespace corvella::core
