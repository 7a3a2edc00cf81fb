// One admitted call of an app-host command as its body sees it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "application/application.h"
#include "base/result.h"
#include "host/command_args.h"
#include "host/host_error.h"
#include "windows/window_label.h"  // core: the launcher's label

namespace corvella::apphost {

// A command's answer: a JSON value (members in the order they were added) or the error text the
// launcher receives.
using AnswerValue = nlohmann::ordered_json;
using CommandAnswer = core::Result<AnswerValue, std::string>;

// Takes a command's answer once it is ready, on any thread, exactly once.
using AnswerLater = std::function<void(CommandAnswer)>;

struct CommandCall {
  fw::App app;
  std::string_view name;
  CommandArgs args;
  std::string caller;  // the calling window's label
  // Set by the dispatcher. A body that has to wait (a pause, another thread's work) without
  // holding a command worker calls defer(), returns, and answers through what defer() gave it.
  AnswerLater answer_later = nullptr;
  bool deferred = false;

  // Empty where answering later is not offered (a body then answers as it returns).
  AnswerLater defer() {
    if (!answer_later) return nullptr;
    deferred = true;
    return answer_later;
  }
};

inline CommandAnswer refuse(const HostError& error) { return core::err(error.text()); }
inline CommandAnswer refuse(const fw::Error& error) {
  return refuse(host_error_from_framework(error));
}
// A file that could not be read or written.
inline CommandAnswer refuse_io(std::string message) {
  return refuse(HostError::io(std::move(message)));
}

template <class T>
CommandAnswer answer_or_refuse(const core::Result<T, HostError>& result) {
  if (!result) return refuse(result.error());
  return AnswerValue(result.value());
}

// The second wall behind the permission list: only the launcher's window may call.
inline std::optional<std::string> refuse_other_callers(const CommandCall& call) {
  if (call.caller == core::kLauncherLabel) return std::nullopt;
  return HostError{HostError::Kind::LauncherOnly, {}}.text();
}

using CommandBody = CommandAnswer (*)(CommandCall& call);

}  // namespace corvella::apphost
