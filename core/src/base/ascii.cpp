#include "base/ascii.h"

namespace corvella::core {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = to_ascii_lower(c);
  return lower;
}

}  // namespace corvella::core
