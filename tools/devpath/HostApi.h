// The devpath commands' use of the host API: the API reports memory running
// out as an error like any other, while the tool stops at once and says so
// in one line (main catches std::bad_alloc), as when its own code runs out.
#pragma once

#include <new>
#include <utility>

#include "qev/DevicePath.hpp"

namespace devpath_tool {

// The result, or std::bad_alloc thrown when the conversion ran out of memory.
template <typename T>
qev::Result<T> StopOnOutOfMemory(qev::Result<T> result) {
  if (!result.Ok() && result.Error().Code == qev::ErrorCode::OutOfMemory) {
    throw std::bad_alloc();
  }
  return result;
}

} // namespace devpath_tool
