#include "print/FormatField.h"

// Both loops test the limit once per four characters: these lengths are
// taken for every format and every text argument.
UINT64 AsciiLengthWithin(const UINT8* text, UINT64 limit) {
  UINT64 length = 0;
  while (limit - length >= 4) {
    if (text[length] == 0) {
      return length;
    }
    if (text[length + 1] == 0) {
      return length + 1;
    }
    if (text[length + 2] == 0) {
      return length + 2;
    }
    if (text[length + 3] == 0) {
      return length + 3;
    }
    length += 4;
  }
  while (length < limit && text[length] != 0) {
    ++length;
  }
  return length;
}

UINT64 WideLengthWithin(const UINT8* text, UINT64 limit) {
  UINT64 length = 0;
  while (limit - length >= 4) {
    const UINT8* unit = text + 2 * length;
    if (ReadUnaligned16(unit) == 0) {
      return length;
    }
    if (ReadUnaligned16(unit + 2) == 0) {
      return length + 1;
    }
    if (ReadUnaligned16(unit + 4) == 0) {
      return length + 2;
    }
    if (ReadUnaligned16(unit + 6) == 0) {
      return length + 3;
    }
    length += 4;
  }
  while (length < limit && ReadUnaligned16(text + 2 * length) != 0) {
    ++length;
  }
  return length;
}
