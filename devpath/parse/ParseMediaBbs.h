// The parse routines of the media nodes (type 4) and the BIOS boot
// specification node (type 5).
//
// Each ReadX routine is the NodeReadRoutine the walker calls for the name X
// (NodeParserTable.h, which also declares ParseX, the same routine on a
// zero-ended argument text). No routine rejects malformed arguments: a
// missing argument reads as empty text, a number without digits as 0, and a
// GUID, byte-string or address that does not parse leaves its field zero.
// In strict mode the reads report each of them instead.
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
