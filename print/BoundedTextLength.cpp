#include "print/BoundedTextLength.h"

#include "lib/memory/Unaligned.h"
#include "lib/text/TextLength.h"

// Both lengths are taken for every text argument a field has to measure, so
// they test the limit once per eight characters. Each character is read only
// after the one before it proved not to be the terminator.

UINT64 AsciiLengthWithin(const UINT8* text, UINT64 limit) {
  const UINT64 blocks = limit & ~static_cast<UINT64>(7);
  UINT64 length = 0;
  for (; length != blocks; length += 8) {
    const UINT8* at = text + length;
    for (UINTN index = 0; index < 8; ++index) {
      if (at[index] == 0) {
        return length + index;
      }
    }
  }
  while (length < limit && text[length] != 0) {
    ++length;
  }
  return length;
}

UINT64 WideLengthWithin(const UINT8* text, UINT64 limit) {
  const UINT64 blocks = limit & ~static_cast<UINT64>(7);
  UINT64 length = 0;
  for (; length != blocks; length += 8) {
    const UINT8* at = text + 2 * length;
    for (UINTN index = 0; index < 8; ++index) {
      if (ReadUnaligned16(at + 2 * index) == 0) {
        return length + index;
      }
    }
  }
  while (length < limit && ReadUnaligned16(text + 2 * length) != 0) {
    ++length;
  }
  return length;
}

UINTN AsciiTextLength(const CHAR8* text) {
  if (text == nullptr) {
    return 0;
  }
  return AsciiLengthWithin(reinterpret_cast<const UINT8*>(text), TextBound + 1);
}
