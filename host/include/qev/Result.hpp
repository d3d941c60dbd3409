// The value of an operation that can fail, or its error: the one result type
// of the qev host code. The error type E has a Message (one line saying what
// is wrong and where), which an access to a missing value prints.
#pragma once

#if __cplusplus < 202002L
#error "qev/Result.hpp needs C++20"
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qev {

struct Error;

namespace detail {

// Value() of an error result: a program error, so the program stops with the
// error's message rather than read what is not there.
template <typename E>
[[noreturn]] void AbortWithoutValue(const E& error) noexcept {
  std::fprintf(stderr, "qev::Result::Value() called on an error result: %s\n",
               error.Message.c_str());
  std::fflush(stderr);
  std::abort();
}

[[noreturn]] inline void AbortWithoutError() noexcept {
  std::fputs("qev::Result::Error() called on a result that holds a value\n", stderr);
  std::fflush(stderr);
  std::abort();
}

} // namespace detail

// A value of type T, or an E. Value() on an error result, and Error() on a
// result with a value, print what was asked and abort: check Ok() first.
template <typename T, typename E = qev::Error>
class Result {
public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool Ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return Ok(); }

  const T& Value() const& noexcept {
    if (!Ok()) {
      detail::AbortWithoutValue(*std::get_if<1>(&state_));
    }
    return *std::get_if<0>(&state_);
  }
  T Value() && noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (!Ok()) {
      detail::AbortWithoutValue(*std::get_if<1>(&state_));
    }
    return std::move(*std::get_if<0>(&state_));
  }
  const E& Error() const noexcept {
    if (Ok()) {
      detail::AbortWithoutError();
    }
    return *std::get_if<1>(&state_);
  }

private:
  std::variant<T, E> state_;
};

// An operation that gives no value: success, or an E.
template <typename E>
class Result<void, E> {
public:
  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}

  bool Ok() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return Ok(); }

  const E& Error() const noexcept {
    if (Ok()) {
      detail::AbortWithoutError();
    }
    return error_;
  }

private:
  E error_{};
  bool failed_ = false;
};

} // namespace qev
