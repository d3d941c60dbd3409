// The format routines of the messaging nodes (type 3) for networks, serial
// lines and wireless links.
//
// Each routine is a NodeFormatRoutine (NodeFormatterTable.h).
#pragma once

#include "devpath/format/TextBuffer.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// The texts of a Uart node's parity and stop-bit fields (the stop bits with
// the closing parenthesis), and of an IPv6 node's address origin.
CHAR16 UartParityLetter(UINT8 parity);
const CHAR16* UartStopBitText(UINT8 stopBits);
const CHAR16* IPv6OriginText(UINT8 origin);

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
