#include "driver/RaidModeDriver.h"
#include "lib/memory/Bytes.h"
#include "lib/memory/Unaligned.h"
#include "uefi/ModuleGlobals.h"

namespace {

void SendRaidCommand(RAID_SERVICE_PROTOCOL* raid, UINT32 command, RaidCommandBlock* block) {
  raid->RaidServiceCommand(raid, 0, command, block->Bytes, block->Bytes);
}

} // namespace

VOID EFIAPI OnPciEnumerationComplete(EFI_EVENT Event, VOID* Context) {
  (void)Context;
  // The enumeration-complete protocol has no members: its interface may be
  // null, only the lookup's status counts.
  VOID* enumerationComplete = nullptr;
  if (EFI_ERROR(ModuleBootServices->LocateProtocol(&PciEnumerationCompleteProtocolGuid, nullptr,
                                                   &enumerationComplete))) {
    return;
  }
  // The RAID service is called through, so a null interface counts as not
  // installed and the event stays open.
  VOID* raidInterface = nullptr;
  if (EFI_ERROR(
          ModuleBootServices->LocateProtocol(&RaidServiceProtocolGuid, nullptr, &raidInterface)) ||
      raidInterface == nullptr) {
    return;
  }
  auto* raid = static_cast<RAID_SERVICE_PROTOCOL*>(raidInterface);

  ModuleBootServices->CloseEvent(Event);

  NvmeControllerTable table;
  const UINTN count = FindNvmeControllers(&table);
  if (count == 0) {
    return;
  }

  RaidCommandBlock block;
  ZeroBytes(&block, sizeof block);
  SendRaidCommand(raid, RaidCommandQuery, &block);
  const UINTN capacity = block.Bytes[RaidQueryCapacityOffset];
  if (capacity < count) {
    return;
  }

  for (UINTN i = 0; i < count; ++i) {
    ZeroBytes(&block, sizeof block);
    WriteUnaligned32(block.Bytes, table.Entries[i]);
    SendRaidCommand(raid, RaidCommandAddController, &block);
  }

  ZeroBytes(&block, sizeof block);
  SendRaidCommand(raid, RaidCommandQuery, &block);
}
