/*
 * Splits argument text in place, writing a zero over each separator it passes, and converts the
 * resulting zero-ended pieces to numbers, bytes or GUIDs that may be stored at unaligned
 * addresses.
 */
#include "devpath/parse/Arguments.h"

#include "lib/memory/Bytes.h"
#include "lib/memory/Unaligned.h"
#include "lib/text/GuidText.h"
#include "lib/text/NumberParse.h"
#include "lib/text/TextLength.h"

CHAR16* NextPiece(CHAR16** cursor, CHAR16 separator) {
  CHAR16* start = *cursor;
  CHAR16* scan = start;
  while (*scan != 0 && *scan != separator) {
    ++scan;
  }
  // A separator of 0 equals the terminator the scan stops at; without the second test the cursor
  // would step past the end of the text.
  if (*scan == separator && separator != 0) {
    *scan = 0;
    *cursor = scan + 1;
  } else {
    *cursor = scan;
  }
  return start;
}

CHAR16* NextArgument(CHAR16** cursor) {
  return NextPiece(cursor, u',');
}

UINT64 ArgToNumber(const CHAR16* text) {
  const CHAR16* look = text;
  while (*look == u' ') {
    ++look;
  }
  while (*look == u'0') {
    ++look;
  }
  // A refused text (longer than TextBound) leaves the value 0.
  UINT64 value = 0;
  // Only the choice of base uses look; the parser gets the whole text. "0x10" gives 16, while
  // "010" has no x and gives 10.
  if (*look == u'x' || *look == u'X') {
    ParseHexText(text, nullptr, &value);
  } else {
    ParseDecimalText(text, nullptr, &value);
  }
  return value;
}

void ArgToNumber64(const CHAR16* text, void* destination) {
  WriteUnaligned64(destination, ArgToNumber(text));
}

UINTN ArgumentLength(const CHAR16* text) {
  return TextLengthBounded(text, ArgumentLengthCap);
}

bool ArgumentIs(const CHAR16* text, const CHAR16* keyword) {
  if (*text == 0) {
    return false;
  }
  while (*text != 0 && *text == *keyword) {
    ++text;
    ++keyword;
  }
  // Equal only when both texts end together: "Pci" against "PciRoot" stops at zero versus R.
  return *text == *keyword;
}

void StoreTextBytes(UINT8* output, const CHAR16* text, UINTN count) {
  for (UINTN i = 0; i < count; ++i) {
    output[i] = static_cast<UINT8>(text[i]);
  }
}

void StoreGuidText(UINT8* field, const CHAR16* text) {
  EFI_GUID guid;
  if (!EFI_ERROR(ParseGuidText(text, &guid))) {
    CopyBytes(field, &guid, sizeof guid);
  }
}

void StoreGuid(UINT8* field, const EFI_GUID& guid) {
  CopyBytes(field, &guid, sizeof guid);
}
