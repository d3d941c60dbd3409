#include "devpath/format/NodeFields.h"

#include "lib/memory/Pool.h"

bool NodeAsciiEndsBefore(const UINT8* bytes, UINTN offset, UINTN end, UINTN* next) {
  for (UINTN i = offset; i < end; ++i) {
    if (bytes[i] == 0) {
      *next = i + 1;
      return true;
    }
  }
  return false;
}

bool TakeNodeAscii(TextBuffer* buffer, const UINT8* bytes, UINTN offset, UINTN end,
                   NodeAsciiText* text) {
  text->Copy = nullptr;
  if (offset >= end) {
    text->Text = "";
    text->NextOffset = end;
    return true;
  }
  if (NodeAsciiEndsBefore(bytes, offset, end, &text->NextOffset)) {
    text->Text = reinterpret_cast<const CHAR8*>(bytes + offset);
    return true;
  }
  const UINTN count = end - offset;
  CHAR8* copy = static_cast<CHAR8*>(PoolAlloc(count + 1));
  if (copy == nullptr) {
    MarkTextBufferFailed(buffer);
    return false;
  }
  CopyBytes(copy, bytes + offset, count);
  copy[count] = 0;
  text->Text = copy;
  text->Copy = copy;
  text->NextOffset = end;
  return true;
}

bool TakeNodeWide(TextBuffer* buffer, const UINT8* bytes, UINTN offset, UINTN end,
                  NodeWideText* text) {
  text->Copy = nullptr;
  const UINTN available = offset < end ? (end - offset) / 2 : 0;
  UINTN count = 0;
  while (count < available && ReadUnaligned16(bytes + offset + 2 * count) != 0) {
    ++count;
  }
  const bool aligned = (reinterpret_cast<UINTN>(bytes + offset) & 1) == 0;
  if (count == 0) {
    text->Text = u"";
    return true;
  }
  if (count < available && aligned) {
    text->Text = reinterpret_cast<const CHAR16*>(bytes + offset);
    return true;
  }
  CHAR16* copy = static_cast<CHAR16*>(PoolAlloc((count + 1) * 2));
  if (copy == nullptr) {
    MarkTextBufferFailed(buffer);
    return false;
  }
  CopyBytes(copy, bytes + offset, count * 2);
  copy[count] = 0;
  text->Text = copy;
  text->Copy = copy;
  return true;
}

void AppendHexBytes(TextBuffer* buffer, const UINT8* bytes, UINTN count) {
  // Up to eight pairs per append: the tail of this format holds k pairs for
  // any k from 1 to 8, and the engine reads only the arguments it converts.
  constexpr const CHAR16* EightPairs = u"%02x%02x%02x%02x%02x%02x%02x%02x";
  constexpr UINTN PairLength = 4;
  UINTN i = 0;
  while (i < count) {
    const UINTN k = count - i < 8 ? count - i : 8;
    UINT8 pair[8] = {};
    CopyBytes(pair, bytes + i, k);
    AppendFormattedUnchecked(buffer, EightPairs + PairLength * (8 - k), pair[0], pair[1], pair[2],
                             pair[3], pair[4], pair[5], pair[6], pair[7]);
    i += k;
  }
}

void AppendSasTopology(TextBuffer* buffer, UINT16 topology, const CHAR16* tail) {
  if ((topology & 0x8F) == 0) {
    AppendFormatted(buffer, u"NoTopology,0,0,0%s", tail);
    return;
  }
  if ((topology & 0x0F) > 2 || (topology & 0x80) != 0) {
    AppendFormatted(buffer, u"0x%x,0,0,0%s", topology, tail);
    return;
  }
  AppendFormatted(buffer, u"%s,%s,%s,", (topology & 0x10) != 0 ? u"SATA" : u"SAS",
                  (topology & 0x20) != 0 ? u"External" : u"Internal",
                  (topology & 0x40) != 0 ? u"Expanded" : u"Direct");
  if ((topology & 0x0F) == 1) {
    AppendFormatted(buffer, u"0%s", tail);
  } else {
    AppendFormatted(buffer, u"0x%x%s", (topology >> 8) + 1, tail);
  }
}
