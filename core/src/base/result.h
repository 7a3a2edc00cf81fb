// A small result type: failures are values, never exceptions across module edges.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace corvella::core {

template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& error) {
  return Err<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Err<F> failure) : storage_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool ok() const { return storage_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(storage_); }
  const T& value() const& { return std::get<0>(storage_); }
  T&& value() && { return std::get<0>(std::move(storage_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { return std::get<1>(storage_); }
  const E& error() const& { return std::get<1>(storage_); }
  E&& error() && { return std::get<1>(std::move(storage_)); }

 private:
  std::variant<T, E> storage_;
};

// Success without a value.
struct Unit {};

template <class E>
using Status = Result<Unit, E>;

inline Unit ok() { return {}; }

namespace detail {

template <class X>
struct IsFailure : std::false_type {};
template <class E>
struct IsFailure<Err<E>> : std::true_type {};
template <class T, class E>
struct IsFailure<Result<T, E>> : std::true_type {};

// What an error mapper gave, as something to return: a ready failure (`Err` or a failed `Result`)
// as it is, a plain error wrapped in `Err`. Wrapping keeps a mapped error from being returned as a
// value where the value and error types coincide.
template <class X>
auto as_failure(X&& mapped) {
  if constexpr (IsFailure<std::decay_t<X>>::value)
    return std::decay_t<X>(std::forward<X>(mapped));
  else
    return err(std::forward<X>(mapped));
}

}  // namespace detail

}  // namespace corvella::core

#define CORVELLA_TRY_CONCAT_INNER(a, b) a##b
#define CORVELLA_TRY_CONCAT(a, b) CORVELLA_TRY_CONCAT_INNER(a, b)

// Declares `var` with the value of the result `expr`, or returns its error from the enclosing
// function (whose result type must take `core::Err` of that error).
#define CORVELLA_TRY(var, expr) \
  CORVELLA_TRY_IMPL(var, expr, CORVELLA_TRY_CONCAT(corvella_try_result_, __LINE__))
#define CORVELLA_TRY_IMPL(var, expr, tmp)                              \
  auto tmp = (expr);                                                   \
  if (!tmp.ok()) return ::corvella::core::err(std::move(tmp).error()); \
  auto var = std::move(tmp).value()

// Returns the error of the result `expr` from the enclosing function; a value is dropped.
#define CORVELLA_TRY_STATUS(expr)                                           \
  do {                                                                      \
    auto corvella_try_status = (expr);                                      \
    if (!corvella_try_status.ok())                                          \
      return ::corvella::core::err(std::move(corvella_try_status).error()); \
  } while (false)

// As CORVELLA_TRY and CORVELLA_TRY_STATUS, but an error first goes through the mapper given last (a
// function name, overloaded or not, or a lambda). The mapper returns the error to fail with or a
// ready failure (`Err`, or a failed result of the enclosing function's type):
//   CORVELLA_TRY_OR(args, parse_args(call), refuse);
#define CORVELLA_TRY_OR(var, expr, ...) \
  CORVELLA_TRY_OR_IMPL(var, expr, CORVELLA_TRY_CONCAT(corvella_try_result_, __LINE__), __VA_ARGS__)
#define CORVELLA_TRY_OR_IMPL(var, expr, tmp, ...)                                                  \
  auto tmp = (expr);                                                                               \
  if (!tmp.ok()) return ::corvella::core::detail::as_failure(__VA_ARGS__(std::move(tmp).error())); \
  auto var = std::move(tmp).value()

#define CORVELLA_TRY_STATUS_OR(expr, ...)                       \
  do {                                                          \
    auto corvella_try_status = (expr);                          \
    if (!corvella_try_status.ok())                              \
      return ::corvella::core::detail::as_failure(              \
          __VA_ARGS__(std::move(corvella_try_status).error())); \
  } while (false)
