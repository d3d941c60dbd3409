// The parse routines of the network messaging nodes (type 3): MAC, IPv4, IPv6,
// iSCSI, VLAN, DNS and URI.
//
// Each routine is a NodeParseRoutine (NodeParserTable.h): it takes the
// writable argument text of one node and returns a new pool node, or null when
// the node cannot be built. No routine rejects malformed arguments: a missing
// argument reads as empty text, a number without digits as 0, and a GUID,
// byte-string or address that does not parse leaves its field zero.
#pragma once

#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// 17 for "UDP", 6 for "TCP", otherwise the argument's number.
UINT64 ParseIpProtocol(const CHAR16* text);

EFI_DEVICE_PATH_PROTOCOL* ParseMAC(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseIPv4(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseIPv6(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseiSCSI(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVlan(CHAR16* text);
// Null also for an empty argument text, which names no server address.
EFI_DEVICE_PATH_PROTOCOL* ParseDns(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUri(CHAR16* text);
