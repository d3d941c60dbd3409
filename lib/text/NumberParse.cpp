#include "lib/text/NumberParse.h"

#include "lib/text/CharacterClass.h"
#include "lib/text/TextLength.h"

namespace {

struct Conversion {
  EFI_STATUS Status;
  UINT64 Value;
  const CHAR16* End;
};

bool IsWithinTextBound(const CHAR16* text) {
  return TextLengthBounded(text, TextBound + 1) <= TextBound;
}

// Converts the number at text (not null, within the text bound): whitespace,
// leading zeros, for radix 16 an optional x after at least one zero, then
// digits until the first non-digit. Overflow stops at the offending digit
// with the value MAX.
template <UINT64 Radix>
Conversion ConvertNumber(const CHAR16* text) {
  const CHAR16* position = text;
  while (IsTextSpace(*position)) {
    ++position;
  }
  const CHAR16* zeros = position;
  while (*position == u'0') {
    ++position;
  }
  if (Radix == 16 && (*position == u'x' || *position == u'X')) {
    if (position == zeros) {
      return {EFI_SUCCESS, 0, text};
    }
    ++position;
  }
  UINT64 value = 0;
  while (Radix == 16 ? IsHexDigit(*position) : IsDecimalDigit(*position)) {
    const UINT64 digit = HexDigitArithmetic(*position);
    if (value > (NumberMax - digit) / Radix) {
      return {EFI_UNSUPPORTED, NumberMax, position};
    }
    value = value * Radix + digit;
    ++position;
  }
  return {EFI_SUCCESS, value, position};
}

template <UINT64 Radix>
EFI_STATUS ParseNumberText(const CHAR16* text, const CHAR16** end, UINT64* value) {
  if (text == nullptr || value == nullptr || !IsWithinTextBound(text)) {
    return EFI_INVALID_PARAMETER;
  }
  const Conversion conversion = ConvertNumber<Radix>(text);
  *value = conversion.Value;
  if (end != nullptr) {
    *end = conversion.End;
  }
  return conversion.Status;
}

} // namespace

UINT64 HexDigitValue(CHAR16 character) {
  return HexDigitArithmetic(character);
}

EFI_STATUS ParseDecimalText(const CHAR16* text, const CHAR16** end, UINT64* value) {
  return ParseNumberText<10>(text, end, value);
}

EFI_STATUS ParseHexText(const CHAR16* text, const CHAR16** end, UINT64* value) {
  return ParseNumberText<16>(text, end, value);
}

UINT64 HexTextValue(const CHAR16* text) {
  // A null text or one beyond the bound has no number in it: 0, like a text
  // without digits.
  if (text == nullptr || !IsWithinTextBound(text)) {
    return 0;
  }
  return ConvertNumber<16>(text).Value;
}
