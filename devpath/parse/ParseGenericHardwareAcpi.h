// The parse routines of the generic raw-data nodes, the hardware nodes (type
// 1) and the ACPI nodes (type 2).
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

// An ACPI node with HID PNP followed by productNumber, UID from the text.
bool ReadAcpiWellKnown(NodeArguments& in, UINT16 productNumber);

bool ReadPath(NodeArguments& in);
bool ReadHardwarePath(NodeArguments& in);
bool ReadAcpiPath(NodeArguments& in);
bool ReadMsg(NodeArguments& in);
bool ReadMediaPath(NodeArguments& in);
bool ReadBbsPath(NodeArguments& in);
bool ReadPci(NodeArguments& in);
bool ReadPcCard(NodeArguments& in);
bool ReadMemoryMapped(NodeArguments& in);
bool ReadVenHw(NodeArguments& in);
bool ReadCtrl(NodeArguments& in);
bool ReadBMC(NodeArguments& in);
bool ReadAcpi(NodeArguments& in);
bool ReadPciRoot(NodeArguments& in);
bool ReadPcieRoot(NodeArguments& in);
bool ReadFloppy(NodeArguments& in);
bool ReadKeyboard(NodeArguments& in);
bool ReadSerial(NodeArguments& in);
bool ReadParallelPort(NodeArguments& in);
bool ReadAcpiEx(NodeArguments& in);
bool ReadAcpiExp(NodeArguments& in);
bool ReadAcpiAdr(NodeArguments& in);
