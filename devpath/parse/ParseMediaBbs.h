// The parse routines of the media nodes (type 4) and the BIOS boot
// specification node (type 5).
//
// Each ReadX routine is the NodeReadRoutine the walker calls for the name X
// (NodeParserTable.h); ParseX is the same routine on a zero-ended argument
// text, returning a new pool node or null. No routine rejects malformed
// arguments: a missing argument reads as empty text, a number without digits
// as 0, and a GUID, byte-string or address that does not parse leaves its
// field zero. In strict mode the reads report each of them instead.
#pragma once

#include "devpath/parse/NodeArguments.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

bool ReadHD(NodeArguments& in);
bool ReadCDROM(NodeArguments& in);
bool ReadVenMedia(NodeArguments& in);
bool ReadMedia(NodeArguments& in);
bool ReadFv(NodeArguments& in);
bool ReadFvFile(NodeArguments& in);
bool ReadOffset(NodeArguments& in);
bool ReadRamDisk(NodeArguments& in);
bool ReadVirtualDisk(NodeArguments& in);
bool ReadVirtualCD(NodeArguments& in);
bool ReadPersistentVirtualDisk(NodeArguments& in);
bool ReadPersistentVirtualCD(NodeArguments& in);
bool ReadBBS(NodeArguments& in);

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
