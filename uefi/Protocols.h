// The platform protocols the driver talks to, and the GUIDs it uses.
#pragma once

#include "uefi/Uefi.h"

// Platform configuration database: only the one-byte read is used. Get8 sits
// at byte offset 8 of the interface.
typedef VOID(EFIAPI* PCD_PROTOCOL_SET_SKU)(UINTN SkuId);
typedef UINT8(EFIAPI* PCD_PROTOCOL_GET8)(UINTN TokenNumber);

struct PCD_PROTOCOL {
  PCD_PROTOCOL_SET_SKU SetSku;
  PCD_PROTOCOL_GET8 Get8;
};

// Platform RAID service: one command entry at byte offset 24. The command
// block is passed twice, as input and as output.
struct RAID_SERVICE_PROTOCOL;
typedef EFI_STATUS(EFIAPI* RAID_SERVICE_COMMAND)(RAID_SERVICE_PROTOCOL* This, UINTN Reserved,
                                                 UINT32 Command, VOID* InputBlock,
                                                 VOID* OutputBlock);

struct RAID_SERVICE_PROTOCOL {
  VOID* Revision;
  VOID* GetInfo;
  VOID* Reset;
  RAID_SERVICE_COMMAND RaidServiceCommand;
};

// The RAID service's commands and their block of RaidCommandBlockSize bytes.
inline constexpr UINT32 RaidCommandQuery = 0x57;
inline constexpr UINT32 RaidCommandAddController = 0x56;
inline constexpr UINTN RaidCommandBlockSize = 24;
// Byte of a query's reply that holds how many controllers the service accepts.
inline constexpr UINTN RaidQueryCapacityOffset = 2;

// EFI_PCI_ENUMERATION_COMPLETE_PROTOCOL has no members: its presence alone
// tells that PCI enumeration has finished.

inline constexpr EFI_GUID PcdProtocolGuid = {
    0x11B34006, 0xD85B, 0x4D0A, {0xA2, 0x90, 0xD5, 0xA5, 0x71, 0x31, 0x0E, 0xF7}};
inline constexpr EFI_GUID PciEnumerationCompleteProtocolGuid = {
    0x30CFE3E7, 0x3DE1, 0x4586, {0xBE, 0x20, 0xDE, 0xAB, 0xA1, 0xB3, 0xB7, 0x93}};
inline constexpr EFI_GUID RaidServiceProtocolGuid = {
    0x264272B3, 0x81D1, 0x453A, {0x85, 0x03, 0x89, 0x89, 0xF4, 0x38, 0x2E, 0x68}};
inline constexpr EFI_GUID RaidModeVariableGuid = {
    0xFE26A894, 0xD199, 0x47D4, {0x8A, 0xFA, 0x07, 0x0E, 0x3D, 0x54, 0xBA, 0x86}};
