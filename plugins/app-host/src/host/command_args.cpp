/*
 * Typed readers over a command's JSON arguments. Each reader returns either the value or the
 * launcher's error text built by argument_error_text. Every reader goes through find, so a
 * non-object argument value reads as if every key were missing. Required readers fail on an absent
 * key, while the optional readers treat absent and null alike as no value.
 */
#include "host/command_args.h"

namespace corvella::apphost {
namespace {

// Uses the JSON library's type name, so a number given where a string is wanted reads "invalid
// type: number, expected a string".
std::string type_reason(const nlohmann::json& value, std::string_view expected) {
  return std::string("invalid type: ") + value.type_name() + ", expected " + std::string(expected);
}

std::string missing_reason(std::string_view key) {
  return "missing required key " + std::string(key);
}

}  // namespace

// For example, key id missing from command show_app gives "invalid args `id` for command
// `show_app`: missing required key id".
std::string argument_error_text(std::string_view command, std::string_view key,
                                std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

const nlohmann::json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto found = args_.find(key);
  return found == args_.end() ? nullptr : &*found;
}

CommandArgs::Read<std::string> CommandArgs::text(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return core::err(error(key, missing_reason(key)));
  if (!value->is_string()) return core::err(error(key, type_reason(*value, "a string")));
  return value->get<std::string>();
}

CommandArgs::Read<std::optional<std::string>> CommandArgs::optional_text(
    std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return core::err(error(key, type_reason(*value, "a string")));
  return std::optional<std::string>(value->get<std::string>());
}

CommandArgs::Read<bool> CommandArgs::boolean(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return core::err(error(key, missing_reason(key)));
  if (!value->is_boolean()) return core::err(error(key, type_reason(*value, "a boolean")));
  return value->get<bool>();
}

CommandArgs::Read<std::optional<bool>> CommandArgs::optional_boolean(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value || value->is_null()) return std::optional<bool>();
  if (!value->is_boolean()) return core::err(error(key, type_reason(*value, "a boolean")));
  return std::optional<bool>(value->get<bool>());
}

// The first non-string item fails the whole read, and the reason names that item's type rather
// than the array's; an empty array gives an empty list.
CommandArgs::Read<std::vector<std::string>> CommandArgs::texts(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return core::err(error(key, missing_reason(key)));
  if (!value->is_array()) return core::err(error(key, type_reason(*value, "a sequence")));
  std::vector<std::string> items;
  for (const auto& item : *value) {
    if (!item.is_string()) return core::err(error(key, type_reason(item, "a string")));
    items.push_back(item.get<std::string>());
  }
  return items;
}

// Returns a copy of the value, whatever its JSON type, null included.
CommandArgs::Read<nlohmann::json> CommandArgs::value(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return core::err(error(key, missing_reason(key)));
  return *value;
}

}  // namespace corvella::apphost
