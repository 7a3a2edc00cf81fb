// One admitted call of an app-host command as its body sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "application/application.h"
#include "base/result.h"
#include "host/command_args.h"
#include "host/host_error.h"

namespace corvella::apphost {

inline constexpr std::string_view kLauncherWindow = "_launcher";

struct CommandCall {
  fw::App app;
  std::string_view name;
  CommandArgs args;
  std::string caller;  // the calling window's label
};

// A command's answer: a JSON value (members in the order they were added) or the error text the
// launcher receives.
using AnswerValue = nlohmann::ordered_json;
using CommandAnswer = core::Result<AnswerValue, std::string>;

inline CommandAnswer refuse(const HostError& error) { return core::err(error.text()); }

template <class T>
CommandAnswer answer_or_refuse(const core::Result<T, HostError>& result) {
  if (!result) return refuse(result.error());
  return AnswerValue(result.value());
}

// The second wall behind the permission list: only the launcher's window may call.
inline std::optional<std::string> refuse_other_callers(const CommandCall& call) {
  if (call.caller == kLauncherWindow) return std::nullopt;
  return HostError{HostError::Kind::LauncherOnly, {}}.text();
}

using CommandBody = CommandAnswer (*)(CommandCall& call);

}  // namespace corvella::apphost
