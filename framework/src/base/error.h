// The framework's error: a text that callers show or log.
#pragma once

#include <string>

#include "base/result.h"

namespace corvella::fw {

struct Error {
  std::string message;
};

template <class T>
using Result = core::Result<T, Error>;
using Status = core::Result<core::Unit, Error>;

inline core::Err<Error> fail(std::string message) { return core::err(Error{std::move(message)}); }

}  // namespace corvella::fw
