/*
 * Defines the shared firmware pointers, null until they are set.
 */
#include "uefi/ModuleGlobals.h"

EFI_SYSTEM_TABLE* ModuleSystemTable = nullptr;
EFI_BOOT_SERVICES* ModuleBootServices = nullptr;
EFI_RUNTIME_SERVICES* ModuleRuntimeServices = nullptr;
PCD_PROTOCOL* ModulePcdProtocol = nullptr;
