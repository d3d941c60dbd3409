// The parse routines of the network messaging nodes (type 3): MAC, IPv4,
// IPv6, iSCSI, VLAN, DNS and URI.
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

bool ReadMAC(NodeArguments& in);
bool ReadIPv4(NodeArguments& in);
bool ReadIPv6(NodeArguments& in);
bool ReadiSCSI(NodeArguments& in);
bool ReadVlan(NodeArguments& in);
bool ReadDns(NodeArguments& in);
bool ReadUri(NodeArguments& in);
