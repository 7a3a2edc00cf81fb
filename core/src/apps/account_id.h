// Account ids as the launcher reports them for the app account.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

// 1 to 128 bytes of A-Z, a-z, 0-9, '_' and '-', and not "-" alone ("-" means nobody).
std::optional<std::string> parse_account_id(std::string_view text);

}  // namespace corvella::core
