#include "lib/text/TextLength.h"

UINTN TextLengthBounded(const CHAR16* text, UINTN bound) {
  // A bound of 0 reads nothing: there is no index below it.
  if (text == nullptr || bound == 0 || text[0] == 0) {
    return 0;
  }
  // The bound is tested once per four characters; this measures every
  // CHAR16 format the print engine is given.
  UINTN index = 1;
  while (bound - index >= 4) {
    if (text[index] == 0) {
      return index;
    }
    if (text[index + 1] == 0) {
      return index + 1;
    }
    if (text[index + 2] == 0) {
      return index + 2;
    }
    if (text[index + 3] == 0) {
      return index + 3;
    }
    index += 4;
  }
  for (; index < bound; ++index) {
    if (text[index] == 0) {
      return index;
    }
  }
  return bound;
}
