// The parse routines of the generic raw-data nodes, the hardware nodes (type
// 1) and the ACPI nodes (type 2), and the shared routines other names build on.
//
// Each routine is a NodeParseRoutine (NodeParserTable.h): it takes the
// writable argument text of one node and returns a new pool node, or null when
// the node cannot be built. No routine rejects malformed arguments: a missing
// argument reads as empty text, a number without digits as 0, and a GUID,
// byte-string or address that does not parse leaves its field zero.
#pragma once

#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// A node of the given type whose subtype is the first argument and whose data
// is the second argument's hexadecimal digit pairs (an odd last digit is
// dropped; a non-digit leaves all data zero).
EFI_DEVICE_PATH_PROTOCOL* ParseRawNode(UINT8 type, CHAR16* text);
// A vendor node: GUID, then hexadecimal data of (digits + 1) / 2 bytes.
EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(CHAR16* text, UINT8 type, UINT8 subType);
// The 32-bit packed EISA ID of a text such as PNP0A03.
UINT32 PackEisaId(const CHAR16* text);
// An ACPI node with HID PNP followed by productNumber, UID from the text.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiWellKnown(CHAR16* text, UINT16 productNumber);

EFI_DEVICE_PATH_PROTOCOL* ParsePath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseHardwarePath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMsg(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMediaPath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBbsPath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePci(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePcCard(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMapped(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenHw(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseCtrl(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBMC(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePciRoot(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePcieRoot(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFloppy(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseKeyboard(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSerial(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseParallelPort(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiEx(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExp(CHAR16* text);
// Grows its node by 4 bytes per value; frees it and returns null when a
// growth fails or the node would pass 65,535 bytes.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdr(CHAR16* text);
