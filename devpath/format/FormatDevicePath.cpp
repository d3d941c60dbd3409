#include "devpath/format/FormatDevicePath.h"

#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeFormatterTable.h"
#include "devpath/format/NodeTextWriters.h"

namespace {

// Room reserved ahead of each node: a fixed head plus three characters per
// node byte, more than any node text takes (hexadecimal data takes two, an
// address list at most 2.75, the longest fixed text of a short node 18). A
// node appended in many small pieces (vendor data, a long address list) then
// never regrows the block piece by piece, and the block still grows
// geometrically however long the path is.
constexpr UINT64 NodeTextReserve = 16;
constexpr UINT64 NodeTextPerByte = 3;

UINT64 NodeReserve(UINT16 length) {
  return NodeTextReserve + NodeTextPerByte * length;
}

// Reserves the room for one node and the separator before it; a failure
// leaves the buffer failed, which the appends that follow respect. A buffer
// that already has the room (a whole path reserved at once) is not touched.
void ReserveNodeText(TextBuffer* buffer, UINT16 length) {
  const UINT64 room = NodeReserve(length);
  if (buffer->Text == nullptr || room >= buffer->Capacity / 2 - buffer->CharCount) {
    ReserveTextRoom(buffer, room);
  }
}

// The room of every node up to the end of the path (or the first node that
// does not fit its input): reserved at once, it holds the whole text, so a
// path takes one block and the per-node reservations never grow it.
UINT64 PathTextRoom(const UINT8* path, UINTN size) {
  // The type and subtype of the end-of-path node, read as one 16-bit value.
  constexpr UINT16 EndOfPath = END_DEVICE_PATH_TYPE | END_ENTIRE_DEVICE_PATH_SUBTYPE << 8;
  UINT64 nodes = 0;
  UINTN offset = 0;
  while (size - offset >= DEVICE_PATH_HEADER_LENGTH) {
    const UINT8* node = path + offset;
    const UINT16 length = ReadUnaligned16(node + NodeHeader::Length.Offset);
    if (length < DEVICE_PATH_HEADER_LENGTH || length > size - offset) {
      break;
    }
    ++nodes;
    offset += length;
    if (ReadUnaligned16(node) == EndOfPath) {
      break;
    }
  }
  // The sum of NodeReserve over the nodes.
  return NodeTextReserve * nodes + NodeTextPerByte * offset;
}

// True when text[from, to) holds a character TextFormatOneLine keeps out: a
// control character, or a surrogate without its partner.
bool TextBreaksOneLine(const CHAR16* text, UINT64 from, UINT64 to) {
  for (UINT64 i = from; i < to; ++i) {
    const CHAR16 c = text[i];
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      return true;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == to || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        return true;
      }
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// Appends one node known to lie inside the input with a Length of at least 4.
// The generic form, which always parses back to the same bytes, stands in
// for the routine's text whenever that text would not: a node with no row,
// one below its row's limits, one whose text field holds a character the
// parser reads as syntax (a "," in a Wi-Fi SSID would cut it short, a "/" in
// a file name would split the node) unless DisplayOnly asks for the display
// text anyway, and a routine that appends nothing (a flow-control map of 3
// with shortcuts), so no node vanishes from the text. With TextFormatOneLine
// it also stands in for a text that would break the line.
[[gnu::always_inline]] inline void AppendNodeText(TextBuffer* buffer,
                                                  const EFI_DEVICE_PATH_PROTOCOL* node,
                                                  BOOLEAN displayOnly, BOOLEAN allowShortcuts,
                                                  UINT32 textOptions) {
  const NodeFormatRoutine routine = NodeFormatterFor(node, displayOnly);
  if (routine == nullptr) {
    AppendGenericNode(buffer, node);
    return;
  }
  const UINT64 before = buffer->CharCount;
  routine(buffer, node, displayOnly, allowShortcuts);
  if (TextBufferFailed(buffer)) {
    return;
  }
  if ((textOptions & TextFormatOneLine) != 0 &&
      TextBreaksOneLine(buffer->Text, before, buffer->CharCount)) {
    buffer->CharCount = before;
    buffer->Text[before] = 0;
  }
  if (buffer->CharCount == before) {
    AppendGenericNode(buffer, node);
  }
}

// Appends the "/" between two nodes.
void AppendSeparator(TextBuffer* buffer) {
  CHAR16* out = NodeTextRoom(buffer, 1);
  if (out != nullptr) {
    *out++ = u'/';
    EndNodeText(buffer, out);
  }
}

// Checks the node header at offset: Length at least 4 and the node inside size.
TextFormatError CheckNode(const UINT8* path, UINTN size, UINTN offset) {
  if (size - offset < DEVICE_PATH_HEADER_LENGTH) {
    return TextFormatNodeBeyondInput;
  }
  const UINT16 length = ReadUnaligned16(path + offset + NodeHeader::Length.Offset);
  if (length < DEVICE_PATH_HEADER_LENGTH) {
    return TextFormatNodeTooShort;
  }
  if (length > size - offset) {
    return TextFormatNodeBeyondInput;
  }
  return TextFormatOk;
}

FormattedText Failure(EFI_STATUS status, TextFormatError error, UINTN offset) {
  FormattedText result{};
  result.Status = status;
  result.Error = error;
  result.ErrorOffset = offset;
  return result;
}

// Turns a finished buffer into the result record, freeing it on any error.
FormattedText Finish(TextBuffer* buffer, TextFormatError error, UINTN errorOffset, UINTN consumed) {
  if (error == TextFormatOk && buffer->Text == nullptr) {
    AppendFormatted(buffer, u""); // an empty text is still a block
    if (TextBufferFailed(buffer)) {
      error = TextFormatOutOfMemory;
    }
  }
  if (error != TextFormatOk) {
    if (!TextBufferFailed(buffer)) {
      MarkTextBufferFailed(buffer);
    }
    return Failure(error == TextFormatOutOfMemory ? EFI_OUT_OF_RESOURCES : EFI_INVALID_PARAMETER,
                   error, errorOffset);
  }
  FormattedText result{};
  result.Status = EFI_SUCCESS;
  result.Error = TextFormatOk;
  result.Text = buffer->Text;
  result.TextLength = buffer->CharCount;
  result.ConsumedBytes = consumed;
  return result;
}

} // namespace

TextFormatError AppendDevicePathText(TextBuffer* buffer, const UINT8* path, UINTN size,
                                     BOOLEAN displayOnly, BOOLEAN allowShortcuts, UINTN* consumed,
                                     UINTN* errorOffset, UINT32 textOptions) {
  UINTN offset = 0;
  bool needSeparator = false;
  while (true) {
    if (offset == size) {
      *errorOffset = offset;
      return TextFormatMissingEnd;
    }
    const TextFormatError error = CheckNode(path, size, offset);
    if (error != TextFormatOk) {
      *errorOffset = offset;
      return error;
    }
    const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path + offset);
    const UINT16 length = NodeLength(node);
    if (node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      *consumed = offset + length;
      return TextFormatOk;
    }
    const bool endInstance =
        node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_INSTANCE_DEVICE_PATH_SUBTYPE;
    ReserveNodeText(buffer, length);
    if (needSeparator && !endInstance) {
      AppendSeparator(buffer);
    }
    AppendNodeText(buffer, node, displayOnly, allowShortcuts, textOptions);
    if (TextBufferFailed(buffer)) {
      *errorOffset = offset;
      return TextFormatOutOfMemory;
    }
    needSeparator = !endInstance;
    offset += length;
  }
}

FormattedText FormatDevicePath(const void* path, UINTN size, BOOLEAN displayOnly,
                               BOOLEAN allowShortcuts, UINT32 textOptions) {
  TextBuffer buffer{};
  buffer.Growth = TextGrowthGeometric;
  const UINT64 room = PathTextRoom(static_cast<const UINT8*>(path), size);
  if (room != 0) {
    ReserveTextRoom(&buffer, room);
  }
  UINTN consumed = 0;
  UINTN errorOffset = 0;
  const TextFormatError error =
      AppendDevicePathText(&buffer, static_cast<const UINT8*>(path), size, displayOnly,
                           allowShortcuts, &consumed, &errorOffset, textOptions);
  return Finish(&buffer, error, errorOffset, consumed);
}

FormattedText FormatDevicePathNode(const void* node, UINTN size, BOOLEAN displayOnly,
                                   BOOLEAN allowShortcuts, UINT32 textOptions) {
  const auto* bytes = static_cast<const UINT8*>(node);
  const TextFormatError error = CheckNode(bytes, size, 0);
  if (error != TextFormatOk) {
    return Failure(EFI_INVALID_PARAMETER, error, 0);
  }
  TextBuffer buffer{};
  buffer.Growth = TextGrowthGeometric;
  const auto* header = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node);
  ReserveNodeText(&buffer, NodeLength(header));
  AppendNodeText(&buffer, header, displayOnly, allowShortcuts, textOptions);
  return Finish(&buffer, TextBufferFailed(&buffer) ? TextFormatOutOfMemory : TextFormatOk, 0,
                NodeLength(header));
}
