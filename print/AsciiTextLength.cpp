/*
 * Measures a text by scanning at most TextBound + 1 characters, so a result above TextBound means
 * too long.
 */
#include "lib/text/TextLength.h"
#include "print/Format.h"
#include "print/FormatField.h"

UINTN AsciiTextLength(const CHAR8* text) {
  if (text == nullptr) {
    return 0;
  }
  return AsciiLengthWithin(reinterpret_cast<const UINT8*>(text), TextBound + 1);
}
