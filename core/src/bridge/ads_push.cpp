/*
 * Validates the user id set_ads may carry by its length and by each byte alone, not by its layout.
 */
#include "bridge/ads_push.h"

#include <algorithm>

#include "base/ascii.h"

namespace corvella::core {

bool is_ad_user_id(std::string_view text) {
  return text.size() == 36 && std::all_of(text.begin(), text.end(),
                                          [](char c) { return is_ascii_hex_digit(c) || c == '-'; });
}

}  // namespace corvella::core
