// Whole device paths, single nodes and load options turned into text.
#pragma once

#include "devpath/format/TextBuffer.h"
#include "uefi/LoadOption.h"
#include "uefi/Uefi.h"

enum TextFormatError : UINT32 {
  TextFormatOk = 0,
  TextFormatNodeTooShort,            // a node's Length is below 4
  TextFormatNodeBeyondInput,         // a node (or its header) runs past the end of the input
  TextFormatMissingEnd,              // the input ends without an end-of-path node
  TextFormatOutOfMemory,             // the text could not be allocated
  TextFormatOptionTruncated,         // fewer than the 6 bytes of Attributes and FilePathListLength
  TextFormatDescriptionUnended,      // the Description has no zero character in the data
  TextFormatFilePathListBeyondInput, // FilePathListLength runs past the end of the data
};

// Options of the whole-path formatter beyond DisplayOnly and AllowShortcuts,
// as bits. The default, TextFormatAsIs, gives the text firmware callers see.
inline constexpr UINT32 TextFormatAsIs = 0;
// A node whose text would hold a control character (U+0000 to U+001F,
// U+007F to U+009F) or a surrogate without its partner prints in the generic
// form instead: the text of a path then stays on one line and carries only
// characters that convert to UTF-8 and back, as a line-based tool needs.
inline constexpr UINT32 TextFormatOneLine = 0x1;

// The outcome of a conversion. On success Status is EFI_SUCCESS, Error
// TextFormatOk and Text a zero-ended pool block of TextLength characters
// that the caller frees with FreePool. Otherwise Text is null, nothing stays
// allocated, Status is EFI_INVALID_PARAMETER (malformed input) or
// EFI_OUT_OF_RESOURCES, and ErrorOffset is the byte offset in the input where
// the fault lies. ConsumedBytes is the length of the path up to and including
// its end-of-path node (for a single node, the node's Length).
struct FormattedText {
  EFI_STATUS Status;
  TextFormatError Error;
  UINTN ErrorOffset;
  CHAR16* Text;
  UINTN TextLength;
  UINTN ConsumedBytes;
};

// Formats the device path in the first size bytes of path: nodes joined by
// "/", an end-of-instance node as "," with no "/" beside it, up to the
// end-of-path node. A node without a formatter row, too short for its row,
// whose text fields do not end inside it, or (without DisplayOnly) whose text
// field holds a character the parser reads as syntax ("," "(" ")" in a
// Name(arguments) node; "/" "," "(" in a file-path name, printed bare) prints
// in the generic form, which parses back to the same bytes: printed as it
// stands such a field would be cut short, split or refused when read back.
// textOptions adds the cases of TextFormatOneLine.
FormattedText FormatDevicePath(const void* path, UINTN size, BOOLEAN displayOnly,
                               BOOLEAN allowShortcuts, UINT32 textOptions = TextFormatAsIs);

// Formats the one node at the start of the size bytes at node, by its routine
// or, in the same cases as FormatDevicePath, in the generic form; bytes after
// the node are not read.
FormattedText FormatDevicePathNode(const void* node, UINTN size, BOOLEAN displayOnly,
                                   BOOLEAN allowShortcuts, UINT32 textOptions = TextFormatAsIs);

// Appends the text of the device path at path (size bytes) to buffer. Returns
// TextFormatOk and the bytes up to and including the end-of-path node in
// *consumed, or the error and its offset (relative to path) in *errorOffset.
// On TextFormatOutOfMemory the buffer is failed.
TextFormatError AppendDevicePathText(TextBuffer* buffer, const UINT8* path, UINTN size,
                                     BOOLEAN displayOnly, BOOLEAN allowShortcuts, UINTN* consumed,
                                     UINTN* errorOffset, UINT32 textOptions = TextFormatAsIs);

// Formats an EFI_LOAD_OPTION (the data of a Boot#### or Driver####
// variable) as lines ended by carriage return and line feed:
//   Attributes: 0x00000001 ACTIVE CATEGORY_BOOT
//   Description: <text>
//   FilePath[0]: <device path text>     (one line per path in the list)
//   OptionalData: <n> bytes
// Every field is bounds-checked against size; errors carry the byte offset in
// the option. textOptions applies to the device paths.
FormattedText FormatLoadOption(const void* option, UINTN size, BOOLEAN displayOnly,
                               BOOLEAN allowShortcuts, UINT32 textOptions = TextFormatAsIs);
