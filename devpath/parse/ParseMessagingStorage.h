// The parse routines of the messaging nodes (type 3) for storage and bus
// devices, and of the vendor-defined messaging nodes for terminals, flow
// control, SAS and the debug port.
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
