// The format routines of the media nodes (type 4), the BBS node (type 5) and
// the end-of-instance node.
//
// Each routine is a NodeFormatRoutine (NodeFormatterTable.h).
#pragma once

#include "devpath/format/TextBuffer.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Gives ten routines one common parameter list, so a caller that has chosen a routine for a node
// can call it without knowing which one it holds. The node comes in through a pointer to const and
// the text goes out through the buffer. No routine returns a value, so the call itself does not
// tell whether text was added. A change to the parameters has to be made in all ten declarations
// and in NodeFormatRoutine together.
void FormatHD(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
              BOOLEAN allowShortcuts);
void FormatCDROM(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                 BOOLEAN allowShortcuts);
void FormatMedia(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                 BOOLEAN allowShortcuts);
void FormatFilePath(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                    BOOLEAN allowShortcuts);
void FormatFv(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
              BOOLEAN allowShortcuts);
void FormatFvFile(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                  BOOLEAN allowShortcuts);
void FormatOffset(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                  BOOLEAN allowShortcuts);
void FormatRamDisk(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                   BOOLEAN allowShortcuts);
void FormatBBS(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN allowShortcuts);
void FormatEndInstance(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node,
                       BOOLEAN displayOnly, BOOLEAN allowShortcuts);
