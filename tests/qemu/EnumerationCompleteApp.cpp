// Test-only application for the QEMU scenario: announces that PCI
// enumeration has finished by installing EFI_PCI_ENUMERATION_COMPLETE_PROTOCOL
// (a protocol without members, so its interface is null) on a new handle.
// The handle and the protocol stay installed after the application is
// unloaded.

#include "tests/qemu/TestConsole.h"
#include "uefi/Protocols.h"
#include "uefi/Uefi.h"

extern "C" EFI_STATUS EFIAPI EnumerationCompleteEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  EFI_BOOT_SERVICES* bootServices = SystemTable->BootServices;
  EFI_HANDLE handle = nullptr;
  // The firmware under test runs a protocol-notify routine from inside
  // InstallProtocolInterface, and an install whose notify routine closes its
  // own event (as the RAID-mode driver's does) never returns there. At
  // TPL_NOTIFY, above the routine's TPL_CALLBACK, the notify is held back and
  // runs when the TPL is restored, after the install has returned. A firmware
  // that queues notifications as the UEFI standard describes does not need
  // this; raising the TPL is harmless there.
  const EFI_TPL oldTpl = bootServices->RaiseTPL(TPL_NOTIFY);
  const EFI_STATUS status = bootServices->InstallProtocolInterface(
      &handle, &PciEnumerationCompleteProtocolGuid, EFI_NATIVE_INTERFACE, nullptr);
  bootServices->RestoreTPL(oldTpl);
  qemutest::ConsoleLine(SystemTable)
      .Text("app: enumeration-complete protocol installed, status ")
      .Hex(status, 16)
      .Print();
  return status;
}
