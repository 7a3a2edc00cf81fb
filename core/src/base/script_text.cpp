/*
 * Escaping is left to nlohmann::json, and filling is a single left-to-right scan.
 */
#include "base/script_text.h"

#include <nlohmann/json.hpp>

namespace corvella::core {

std::string script_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

std::string fill_script_template(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    bool replaced = false;
    for (const auto& [name, value] : values) {
      // Placeholders are tried in list order at each position. Empty names are skipped, as they
      // would match without advancing. Example: {"$A","x"} on "$A$A" gives "xx".
      if (!name.empty() && text.substr(position).starts_with(name)) {
        out += value;
        position += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[position++];
  }
  return out;
}

}  // namespace corvella::core
