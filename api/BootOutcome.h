// A host boot operation's outcome as the API's result, for the API's boot
// calls and for devpath boot, which runs some host operations with options
// the API does not offer (persist's lock wait); not installed.
#pragma once

#include "host/BootEntries.h"
#include "qev/BootEntries.hpp"

namespace qev::internal {

BootResult<BootEntryChanges> FromOutcome(host::BootOutcome outcome);

} // namespace qev::internal
