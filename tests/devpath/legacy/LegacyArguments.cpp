#include "lib/memory/Bytes.h"
#include "lib/memory/Unaligned.h"
#include "lib/text/GuidText.h"
#include "lib/text/NumberParse.h"
#include "lib/text/TextLength.h"
#include "tests/devpath/legacy/Legacy.h"

namespace legacy {

CHAR16* NextPiece(CHAR16** cursor, CHAR16 separator) {
  CHAR16* start = *cursor;
  CHAR16* scan = start;
  while (*scan != 0 && *scan != separator) {
    ++scan;
  }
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

namespace {

constexpr UINT64 MaxValue = 0xFFFFFFFFFFFFFFFFULL;

// The value of each ASCII character as a digit; 16 for a character that is
// no hexadecimal digit.
struct DigitTable {
  UINT8 Value[128];
};

constexpr DigitTable BuildDigitTable() {
  DigitTable table{};
  for (UINT8& value : table.Value) {
    value = 16;
  }
  for (UINTN i = 0; i < 10; ++i) {
    table.Value[u'0' + i] = static_cast<UINT8>(i);
  }
  for (UINTN i = 0; i < 6; ++i) {
    table.Value[u'A' + i] = static_cast<UINT8>(10 + i);
    table.Value[u'a' + i] = static_cast<UINT8>(10 + i);
  }
  return table;
}

constexpr DigitTable Digits = BuildDigitTable();

// Adds the digits of Base at text[*i] onward to value, stopping at the first
// other character, or with MAX at the digit that would overflow.
template <UINT64 Base>
UINT64 AccumulateDigits(const CHAR16* text, UINTN* i) {
  UINT64 value = 0;
  for (;;) {
    const CHAR16 character = text[*i];
    const UINT64 digit = character < 128 ? Digits.Value[character] : Base;
    if (digit >= Base) {
      return value;
    }
    if (value > (MaxValue - digit) / Base) {
      return MaxValue;
    }
    value = value * Base + digit;
    ++*i;
  }
}

} // namespace

// One forward pass that gives what ParseHexText or ParseDecimalText would on
// the whole argument: the number, MAX once it overflows, and 0 when the text
// passes TextBound characters. Every read stays before the text's zero.
UINT64 ArgToNumber(const CHAR16* text) {
  UINTN i = 0;
  while (text[i] == u' ') {
    ++i;
  }
  // The choice of base looks past spaces only, the conversion past tabs too.
  const bool tabFirst = text[i] == u'\t';
  while (text[i] == u' ' || text[i] == u'\t') {
    ++i;
  }
  const UINTN zerosStart = i;
  while (text[i] == u'0') {
    ++i;
  }
  UINT64 value = 0;
  if (!tabFirst && (text[i] == u'x' || text[i] == u'X')) {
    if (i == zerosStart) {
      return 0; // an x without a 0 before it: no number
    }
    ++i;
    value = AccumulateDigits<16>(text, &i);
  } else {
    value = AccumulateDigits<10>(text, &i);
  }
  while (i <= TextBound && text[i] != 0) {
    ++i;
  }
  return i > TextBound ? 0 : value;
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

} // namespace legacy
