// UEFI status codes by name, for reports and command-line options.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "uefi/Uefi.h"

namespace sim {

// The UEFI name of status ("EFI_NOT_FOUND"), or its value in hexadecimal
// when it has no name.
std::string StatusName(EFI_STATUS status);

// The status with the given UEFI name, if there is one.
std::optional<EFI_STATUS> ParseStatusName(std::string_view name);

// Every name ParseStatusName accepts, in the order of their values,
// separated by ", ".
std::string StatusNameList();

} // namespace sim
