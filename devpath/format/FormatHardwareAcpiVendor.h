// The format routines of the hardware nodes (type 1), the ACPI nodes (type 2)
// and the vendor-defined nodes of types 1, 3 and 4.
//
// Each routine is a NodeFormatRoutine (NodeFormatterTable.h).
#pragma once

#include "devpath/format/TextBuffer.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Turns one node into text at the end of a buffer. The routines share one signature so that a
// table can hold them, and those that do not need displayOnly or allowShortcuts ignore them.
// FormatVendor and FormatAcpiAdr test the node's Length themselves and fall back to the generic
// form; the others read their fixed fields at once and need a node long enough. None returns a
// result, so failure shows only in the buffer.
void FormatPci(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatPcCard(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                  BOOLEAN allowShortcuts);
void FormatMemoryMapped(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node,
                        BOOLEAN displayOnly, BOOLEAN allowShortcuts);
void FormatVendor(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                  BOOLEAN allowShortcuts);
void FormatCtrl(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatBMC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatAcpi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatAcpiEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                  BOOLEAN allowShortcuts);
void FormatAcpiAdr(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                   BOOLEAN allowShortcuts);
