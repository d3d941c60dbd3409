// The parse routines of the messaging nodes (type 3) for storage and bus
// devices, and of the vendor-defined messaging nodes for terminals, flow
// control, SAS and the debug port.
//
// Each routine is a NodeParseRoutine (NodeParserTable.h): it takes the
// writable argument text of one node and returns a new pool node, or null when
// the node cannot be built. No routine rejects malformed arguments: a missing
// argument reads as empty text, a number without digits as 0, and a GUID,
// byte-string or address that does not parse leaves its field zero.
#pragma once

#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// The 16-bit SAS DeviceTopology from its four argument texts.
UINT16 ParseSasTopology(const CHAR16* deviceType, const CHAR16* location, const CHAR16* connection,
                        const CHAR16* driveBay);

EFI_DEVICE_PATH_PROTOCOL* ParseAta(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseScsi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFibre(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFibreEx(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseI1394(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUSB(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseI2O(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseInfiniband(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenMsg(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenPcAnsi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100Plus(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenUtf8(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrl(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSAS(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSasEx(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseNVMe(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUFS(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseeMMC(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseDebugPort(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSata(CHAR16* text);
