// Test-only platform driver for the QEMU scenario. It installs the two
// platform protocols that the firmware under test does not provide:
//   - the PCD protocol, whose Get8(119) returns QEV_TEST_RAID_SETTING;
//   - the RAID service protocol, which prints every command it receives and
//     answers a query with a capacity of 32 controllers.
// It is a boot-service driver, so it stays resident after its entry returns
// and the interfaces below stay valid. Every line it prints starts with
// "platform:" so the scenario can pick them out of the console log.

#include "tests/qemu/TestConsole.h"
#include "uefi/Protocols.h"
#include "uefi/Uefi.h"

#ifndef QEV_TEST_RAID_SETTING
#error "QEV_TEST_RAID_SETTING must give the byte that PCD token 119 reads"
#endif

namespace {

constexpr UINTN RaidSettingToken = 119;
constexpr UINT8 RaidSetting = QEV_TEST_RAID_SETTING;
constexpr UINT32 QueryCommand = 0x57;
constexpr UINTN QueryCapacityOffset = 2;
constexpr UINT8 ServiceCapacity = 32;
constexpr UINTN PrintedBlockBytes = 4;

EFI_SYSTEM_TABLE* PlatformSystemTable;

VOID EFIAPI SetSku(UINTN) {}

// Token 119 reads the build's setting; every other token reads 0.
UINT8 EFIAPI Get8(UINTN TokenNumber) {
  const UINT8 value = TokenNumber == RaidSettingToken ? RaidSetting : 0;
  qemutest::ConsoleLine(PlatformSystemTable)
      .Text("platform: PCD Get8(")
      .Decimal(TokenNumber)
      .Text(") = ")
      .Decimal(value)
      .Print();
  return value;
}

// Prints "platform: RAID command 0xCC block B0 B1 B2 B3" and, for a query,
// puts the capacity into byte 2 of the output block.
EFI_STATUS EFIAPI RaidServiceCommand(RAID_SERVICE_PROTOCOL*, UINTN, UINT32 Command,
                                     VOID* InputBlock, VOID* OutputBlock) {
  const UINT8* input = static_cast<const UINT8*>(InputBlock);
  qemutest::ConsoleLine line(PlatformSystemTable);
  line.Text("platform: RAID command 0x").Hex(Command, 2).Text(" block");
  for (UINTN i = 0; i < PrintedBlockBytes; ++i) {
    line.Text(" ").Hex(input[i], 2);
  }
  line.Print();
  if (Command == QueryCommand) {
    static_cast<UINT8*>(OutputBlock)[QueryCapacityOffset] = ServiceCapacity;
  }
  return EFI_SUCCESS;
}

PCD_PROTOCOL PcdInterface = {SetSku, Get8};
RAID_SERVICE_PROTOCOL RaidServiceInterface = {nullptr, nullptr, nullptr, RaidServiceCommand};

} // namespace

extern "C" EFI_STATUS EFIAPI TestPlatformEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  PlatformSystemTable = SystemTable;
  EFI_BOOT_SERVICES* bootServices = SystemTable->BootServices;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bootServices->InstallProtocolInterface(&handle, &PcdProtocolGuid,
                                                             EFI_NATIVE_INTERFACE, &PcdInterface);
  if (!EFI_ERROR(status)) {
    status = bootServices->InstallProtocolInterface(&handle, &RaidServiceProtocolGuid,
                                                    EFI_NATIVE_INTERFACE, &RaidServiceInterface);
  }
  qemutest::ConsoleLine(SystemTable)
      .Text("platform: PCD token 119 reads ")
      .Decimal(RaidSetting)
      .Text("; protocols installed, status ")
      .Hex(status, 16)
      .Print();
  return status;
}
