// The format routines of the messaging nodes (type 3) for networks, serial
// lines and wireless links.
//
// Each routine is a NodeFormatRoutine (NodeFormatterTable.h).
#pragma once

#include "devpath/format/TextBuffer.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Turns one node into text such as Vlan(5) at the end of the buffer's work. Each routine asks
// NodeTextRoom for the longest text its node can need, returns with nothing written if that gives
// null, then writes forward and hands the end position to EndNodeText. Only the IPv4 and IPv6
// routines act on displayOnly, which cuts their text to the remote address; allowShortcuts changes
// nothing here.
void FormatMAC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatIPv4(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatIPv6(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatUart(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatiSCSI(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                 BOOLEAN allowShortcuts);
void FormatVlan(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
// A node that holds its IsIPv6 byte but no whole server slot prints as Dns().
void FormatDns(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatUri(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatBluetooth(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                     BOOLEAN allowShortcuts);
void FormatWiFi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatBluetoothLE(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node,
                       BOOLEAN displayOnly, BOOLEAN allowShortcuts);
