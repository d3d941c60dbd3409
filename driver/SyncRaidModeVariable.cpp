#include "driver/RaidModeDriver.h"
#include "uefi/ModuleGlobals.h"

namespace {

EFI_STATUS WriteRaidModeVariable(const UINT64* value) {
  return ModuleRuntimeServices->SetVariable(RaidModeVariableName, &RaidModeVariableGuid,
                                            RaidModeVariableAttributes, RaidModeVariableSize,
                                            value);
}

// Creates the notify-signal event, registers it for the enumeration-complete
// protocol and signals it once. The statuses are ignored, but an event that
// CreateEvent did not deliver is never passed on.
void ArmControllerHandOff() {
  EFI_EVENT event = nullptr;
  const EFI_STATUS status = ModuleBootServices->CreateEvent(
      EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnPciEnumerationComplete, nullptr, &event);
  if (EFI_ERROR(status) || event == nullptr) {
    return;
  }
  VOID* registration = nullptr;
  ModuleBootServices->RegisterProtocolNotify(&PciEnumerationCompleteProtocolGuid, event,
                                             &registration);
  ModuleBootServices->SignalEvent(event);
}

} // namespace

EFI_STATUS SyncRaidModeVariable() {
  // The stored value starts as zero, so the bytes beyond a read shorter than
  // eight bytes compare as zero.
  UINT64 stored = 0;
  UINTN size = RaidModeVariableSize;
  EFI_STATUS status = ModuleRuntimeServices->GetVariable(
      RaidModeVariableName, &RaidModeVariableGuid, nullptr, &size, &stored);
  // After a failed read other than EFI_NOT_FOUND the stored value is unknown
  // and counts as unequal to every desired value.
  bool storedKnown = !EFI_ERROR(status);
  if (status == EFI_NOT_FOUND) {
    stored = RaidModeOff;
    status = WriteRaidModeVariable(&stored);
    if (EFI_ERROR(status)) {
      return status;
    }
    storedKnown = true;
  }

  // Without the PCD protocol the RAID setting is unknown: nothing is
  // written, so a stored setting is not lost, and no event is armed.
  PCD_PROTOCOL* pcd = GetPcdProtocol();
  if (pcd == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINT64 desired = pcd->Get8(RaidModePcdToken) == RaidModePcdOn ? RaidModeOn : RaidModeOff;

  if (!storedKnown || stored != desired) {
    status = WriteRaidModeVariable(&desired);
    if (EFI_ERROR(status)) {
      return status;
    }
  }

  if ((desired & RaidModeHandOffBit) != 0) {
    ArmControllerHandOff();
  }
  return status;
}
