// Boot services on the host heap, for host code that runs the firmware
// library outside a simulated platform (the host API, the benchmarks).
#pragma once

#include "uefi/Uefi.h"

namespace host {

// One table for the process whose AllocatePool and FreePool are the host
// heap, with the services' argument checks (a null block pointer or an
// unknown memory type is EFI_INVALID_PARAMETER, a size of 0 gives a block of
// its own); every other service is null. Safe to use from several threads.
EFI_BOOT_SERVICES* HeapBootServices();

} // namespace host
