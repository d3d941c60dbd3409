// The RAID-mode driver: its entry point, the "QEV_RAID" variable update and
// the hand-off of NVM Express controllers to the platform's RAID service.
#pragma once

#include "uefi/Protocols.h"
#include "uefi/Uefi.h"

// The variable's name is the CHAR16 text "QEV_RAID" under
// RaidModeVariableGuid; it holds one 64-bit little-endian value.
inline constexpr CHAR16 RaidModeVariableName[] = u"QEV_RAID";
inline constexpr UINT32 RaidModeVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
inline constexpr UINTN RaidModeVariableSize = 8;
inline constexpr UINT64 RaidModeOff = 0;
inline constexpr UINT64 RaidModeOn = 12;
// The bit of the variable's value that arms the controller hand-off.
inline constexpr UINT64 RaidModeHandOffBit = 0x8;

// PCD token 119 holds the platform's RAID setting; only the value 1 means on.
inline constexpr UINTN RaidModePcdToken = 119;
inline constexpr UINT8 RaidModePcdOn = 1;

// Each RAID service command (uefi/Protocols.h) is sent in one zero-filled
// RaidCommandBlock.
struct RaidCommandBlock {
  UINT8 Bytes[RaidCommandBlockSize];
};
static_assert(sizeof(RaidCommandBlock) == 24);

// One controller: function in bits 0-2, device in bits 3-7, bus in bits
// 8-15, the upper 16 bits zero. The low 16 bits are the PCI Express
// routing identifier.
typedef UINT32 NvmeControllerEntry;

inline constexpr UINTN MaxNvmeControllers = 32;

struct NvmeControllerTable {
  NvmeControllerEntry Entries[MaxNvmeControllers];
};

// Buses scanned for controllers; bus 0 and buses above 63 are never read.
inline constexpr UINT32 FirstScannedBus = 1;
inline constexpr UINT32 LastScannedBus = 63;

// The image entry point: stores the firmware tables in the module globals,
// brings the variable into line with the PCD and returns the status of
// SyncRaidModeVariable unchanged.
extern "C" EFI_STATUS EFIAPI RaidModeDriverEntry(EFI_HANDLE ImageHandle,
                                                 EFI_SYSTEM_TABLE* SystemTable);

// Brings "QEV_RAID" into line with PCD token 119 and, when RAID is on, arms
// the controller hand-off. Returns the status of the last variable call, or
// EFI_NOT_FOUND when the PCD protocol cannot be located (nothing is then
// written beyond creating a missing variable).
EFI_STATUS SyncRaidModeVariable();

// Returns the PCD protocol's interface, locating it on the first call and
// caching it after a successful lookup. Returns null when it cannot be
// located; a failed lookup is not cached.
PCD_PROTOCOL* GetPcdProtocol();

// The notify routine of the event armed by SyncRaidModeVariable. Once both
// the enumeration-complete protocol and the RAID service are present it
// closes its event and hands every NVM Express controller found to the
// RAID service, all or nothing. Context is not used.
VOID EFIAPI OnPciEnumerationComplete(EFI_EVENT Event, VOID* Context);

// Fills table from index 0, in bus, device, function order, with the NVM
// Express controllers on buses 1 to 63, and returns their count (at most
// MaxNvmeControllers; the walk stops at the 32nd).
UINTN FindNvmeControllers(NvmeControllerTable* table);
