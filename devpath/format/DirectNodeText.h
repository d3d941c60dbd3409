// The text of the most common node kinds written straight into a text
// buffer's spare room, for the whole-path walker: the same characters as
// their format routines (NodeFormatterTable), without a pass through the
// print engine.
#pragma once

#include "devpath/format/NodeFormatterTable.h"
#include "devpath/format/TextBuffer.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Appends the text that routine would append for node (which meets the
// routine's row limits) and returns true; returns false and leaves the
// buffer untouched when routine has no direct writer, when the node takes a
// branch the writer leaves to the routine, or when the spare room is short.
bool AppendDirectNodeText(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node,
                          NodeFormatRoutine routine, BOOLEAN displayOnly);
