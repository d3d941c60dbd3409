// The parse routines of the messaging nodes (type 3) for storage and bus
// devices, and of the vendor-defined messaging nodes for terminals, flow
// control, SAS and the debug port.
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

bool ReadAta(NodeArguments& in);
bool ReadScsi(NodeArguments& in);
bool ReadFibre(NodeArguments& in);
bool ReadFibreEx(NodeArguments& in);
bool ReadI1394(NodeArguments& in);
bool ReadUSB(NodeArguments& in);
bool ReadI2O(NodeArguments& in);
bool ReadInfiniband(NodeArguments& in);
bool ReadVenMsg(NodeArguments& in);
bool ReadVenPcAnsi(NodeArguments& in);
bool ReadVenVt100(NodeArguments& in);
bool ReadVenVt100Plus(NodeArguments& in);
bool ReadVenUtf8(NodeArguments& in);
bool ReadUartFlowCtrl(NodeArguments& in);
bool ReadSAS(NodeArguments& in);
bool ReadSasEx(NodeArguments& in);
bool ReadNVMe(NodeArguments& in);
bool ReadUFS(NodeArguments& in);
bool ReadSD(NodeArguments& in);
bool ReadeMMC(NodeArguments& in);
bool ReadDebugPort(NodeArguments& in);
bool ReadSata(NodeArguments& in);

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
