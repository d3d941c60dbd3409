/*
 * Fills the module globals from the system table first, because SyncRaidModeVariable calls
 * firmware through them without a null check.
 */
#include "driver/RaidModeDriver.h"
#include "uefi/ModuleGlobals.h"

extern "C" EFI_STATUS EFIAPI RaidModeDriverEntry(EFI_HANDLE ImageHandle,
                                                 EFI_SYSTEM_TABLE* SystemTable) {
  (void)ImageHandle;
  ModuleSystemTable = SystemTable;
  ModuleBootServices = SystemTable->BootServices;
  ModuleRuntimeServices = SystemTable->RuntimeServices;
  return SyncRaidModeVariable();
}
