// The host store behind a qev::VariableStore, for the code of this
// repository that runs on the same store as the API (the boot operations,
// the devpath tool and its test hooks); not installed.
#pragma once

#include "host/VariableFiles.h"
#include "qev/VariableFiles.hpp"

namespace qev {

struct StoreAccess {
  static host::VariableStore& Host(VariableStore& store) noexcept;
  static const host::VariableStore& Host(const VariableStore& store) noexcept;
};

} // namespace qev
