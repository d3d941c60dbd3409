// The Error values every part of the host API makes, and the guard that
// turns host memory running out into an OutOfMemory error.
#pragma once

#include <new>
#include <string>
#include <utility>

#include "qev/DevicePath.hpp"

namespace qev::internal {

inline Error MakeError(ErrorCode code, std::string message) {
  Error error;
  error.Code = code;
  error.Message = std::move(message);
  return error;
}

inline Error OutOfMemoryError() {
  return MakeError(ErrorCode::OutOfMemory, "out of memory");
}

// Runs operation; std::bad_alloc from it becomes an OutOfMemory error.
template <typename Operation>
auto CatchOutOfMemory(Operation operation) noexcept -> decltype(operation()) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return OutOfMemoryError();
  }
}

} // namespace qev::internal
