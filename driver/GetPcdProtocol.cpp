#include "driver/RaidModeDriver.h"
#include "uefi/ModuleGlobals.h"

PCD_PROTOCOL* GetPcdProtocol() {
  if (ModulePcdProtocol != nullptr) {
    return ModulePcdProtocol;
  }
  // The lookup goes through a local so that whatever a failed call leaves in
  // its out-pointer is never cached.
  VOID* interface = nullptr;
  const EFI_STATUS status =
      ModuleBootServices->LocateProtocol(&PcdProtocolGuid, nullptr, &interface);
  if (!EFI_ERROR(status)) {
    ModulePcdProtocol = static_cast<PCD_PROTOCOL*>(interface);
  }
  return ModulePcdProtocol;
}
