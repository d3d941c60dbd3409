// The format routines of the messaging nodes (type 3) for storage and bus
// devices, and of the USB family.
//
// Each routine is a NodeFormatRoutine (NodeFormatterTable.h).
#pragma once

#include "devpath/format/TextBuffer.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Writes one storage, bus or USB node as a name with its fields in parentheses, such as
// Scsi(0x2,0x1). Each of the 17 routines reserves room for its longest text, gives up with nothing
// written if there is none, fills in the fields in a fixed order and closes with EndNodeText.
// Seven of them share two helpers for the plain one-field and two-field forms; the others build
// their text themselves. Only FormatAta acts on displayOnly, and allowShortcuts changes nothing in
// this group, but both stay in each signature so that the routines remain interchangeable.
void FormatAta(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatScsi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatFibre(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                 BOOLEAN allowShortcuts);
void FormatFibreEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                   BOOLEAN allowShortcuts);
void FormatSasEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                 BOOLEAN allowShortcuts);
void FormatNVMe(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatUFS(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatSD(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
              BOOLEAN allowShortcuts);
void FormateMMC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatI1394(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                 BOOLEAN allowShortcuts);
void FormatUSB(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatUsbWwid(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                   BOOLEAN allowShortcuts);
void FormatUnit(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
// The name before the parenthesis and the number of fields both depend on the node's class and
// subclass, so a reader of the text cannot count on a fixed layout.
void FormatUsbClass(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                    BOOLEAN allowShortcuts);
void FormatSata(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN allowShortcuts);
void FormatI2O(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatInfiniband(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                      BOOLEAN allowShortcuts);
