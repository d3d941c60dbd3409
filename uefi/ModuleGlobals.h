// The firmware tables this module works through. The image's entry point
// (RaidModeDriverEntry, DevicePathProviderEntry) sets the first three before
// anything else runs; nothing changes them after.
#pragma once

#include "uefi/Protocols.h"
#include "uefi/Uefi.h"

extern EFI_SYSTEM_TABLE* ModuleSystemTable;
extern EFI_BOOT_SERVICES* ModuleBootServices;
extern EFI_RUNTIME_SERVICES* ModuleRuntimeServices;

// Null at load; filled in by the first successful GetPcdProtocol.
extern PCD_PROTOCOL* ModulePcdProtocol;
