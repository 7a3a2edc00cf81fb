// Reading a command's arguments from its JSON object, with the texts the launcher sees when an
// argument cannot be read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace corvella::apphost {

// "invalid args `key` for command `name`: reason"
std::string argument_error_text(std::string_view command, std::string_view key,
                                std::string_view reason);

class CommandArgs {
 public:
  template <class T>
  using Read = core::Result<T, std::string>;  // the argument error text

  CommandArgs(std::string_view command, const nlohmann::json& args)
      : command_(command), args_(args) {}

  Read<std::string> text(std::string_view key) const;
  Read<std::optional<std::string>> optional_text(std::string_view key) const;
  Read<bool> boolean(std::string_view key) const;
  Read<std::optional<bool>> optional_boolean(std::string_view key) const;
  Read<std::vector<std::string>> texts(std::string_view key) const;
  // The raw value of a required argument, for bodies that read their own records.
  Read<nlohmann::json> value(std::string_view key) const;
  // An argument error with a reason found by the body's own reader.
  std::string error(std::string_view key, std::string_view reason) const {
    return argument_error_text(command_, key, reason);
  }

 private:
  const nlohmann::json* find(std::string_view key) const;

  std::string_view command_;
  const nlohmann::json& args_;
};

}  // namespace corvella::apphost
