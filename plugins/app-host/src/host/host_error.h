// The error of app-host commands; only its text leaves the shell.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "apps/app_slug.h"
#include "base/error.h"
#include "base/poison_lock.h"
#include "base/result.h"

namespace corvella::apphost {

struct HostError {
  enum class Kind {
    NotAnAppSlug,
    NotAnAppPath,
    Refused,
    UnknownApp,
    LauncherOnly,
    NotImplemented,
    Failed,
    Io,
    Framework,
  };
  Kind kind;
  std::string detail;  // the feature (NotImplemented) or the message (Failed, Io, Framework)

  static HostError not_implemented(std::string feature) {
    return {Kind::NotImplemented, std::move(feature)};
  }
  static HostError failed(std::string message) { return {Kind::Failed, std::move(message)}; }
  static HostError io(std::string message) { return {Kind::Io, std::move(message)}; }
  static HostError framework(std::string message) { return {Kind::Framework, std::move(message)}; }

  std::string text() const;
};

// The command's error value: a JSON string holding the error's text.
nlohmann::json host_error_value(const HostError& error);

HostError host_error_from_framework(const fw::Error& error);

core::Result<core::AppSlug, HostError> parse_slug_arg(std::string_view text);

// The held lock, or the error "lock" for a poisoned one.
template <class T>
core::Result<typename core::PoisonMutex<T>::Guard, HostError> lock_or_error(
    core::PoisonMutex<T>& mutex) {
  auto held = mutex.lock();
  if (!held) return core::err(HostError::framework("lock"));
  return std::move(held).value();
}

}  // namespace corvella::apphost
