// The "args" member of a bridge request as the device handlers read it, and the texts of the
// question the shell asks before a request that only a user gesture may start.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace corvella::core {

// The arguments as an object: absent and null give an empty object, an object a copy of it,
// anything else the error "arguments must be an object".
Result<nlohmann::json, std::string> device_args_object(const std::optional<nlohmann::json>& args);

// Every member name of `object` must be one of `allowed`, byte for byte; otherwise the error
// "unknown argument". A value that is not an object has no members and passes.
Status<std::string> check_device_arg_keys(const nlohmann::json& object,
                                          std::initializer_list<std::string_view> allowed);

// The share sheet's preview: from an object's "title", "text" and "url", in that order, each
// string trimmed of Unicode white space, skipped when empty or already listed, cut to its first
// 300 characters.
std::vector<std::string> share_lines(const std::optional<nlohmann::json>& args);

inline constexpr std::size_t kShareLineMaxChars = 300;

// The question before a gesture-only request. Plain text: the app name and share lines come
// from the app and must not be read as markup.
struct ConfirmationText {
  std::string title;
  std::string body;  // may be empty
  std::string confirm_label;
  std::string cancel_label;

  bool operator==(const ConfirmationText&) const = default;
};

// `app_name` is the app record's name, or the slug when the shell knows no record.
ConfirmationText confirmation_text(std::string_view app_name, std::string_view capability_id,
                                   const std::optional<nlohmann::json>& args);

}  // namespace corvella::core
