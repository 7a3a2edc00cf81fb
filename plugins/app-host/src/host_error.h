// The error of app-host commands; only its text leaves the shell.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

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

}  // namespace corvella::apphost
