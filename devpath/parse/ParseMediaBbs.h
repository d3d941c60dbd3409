// The parse routines of the media nodes (type 4) and the BIOS boot
// specification node (type 5).
//
// Each routine is a NodeParseRoutine (NodeParserTable.h): it takes the
// writable argument text of one node and returns a new pool node, or null when
// the node cannot be built. No routine rejects malformed arguments: a missing
// argument reads as empty text, a number without digits as 0, and a GUID,
// byte-string or address that does not parse leaves its field zero.
#pragma once

#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

EFI_DEVICE_PATH_PROTOCOL* ParseHD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseCDROM(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenMedia(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMedia(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFv(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFvFile(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseOffset(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseRamDisk(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualDisk(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualCD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualDisk(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualCD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBBS(CHAR16* text);
