#include "print/FormatOutput.h"

#include "print/Format.h"

UINT8* RepeatOutputChar(UINT8* position, const UINT8* end, INT64 count, UINT16 character,
                        UINTN characterSize) {
  // Only whole characters before end are written, so a position at or past
  // end, or a count of 0 or less, writes nothing.
  if (count <= 0 || position == nullptr || end == nullptr || position >= end) {
    return position;
  }
  const UINT64 characters = static_cast<UINT64>(count);
  return characterSize == 2 ? FillOutput<2>(position, end, characters, character)
                            : FillOutput<1>(position, end, characters, character);
}
