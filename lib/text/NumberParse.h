// Decimal and hexadecimal CHAR16 text to unsigned 64-bit numbers: the
// converters of zero-ended text, their counted forms, and the one reading of
// a device-path argument in both its lenient and its strict sense.
#pragma once

#include "lib/text/TextLength.h"
#include "uefi/Uefi.h"

// The value a conversion saturates to on overflow.
inline constexpr UINT64 NumberMax = 0xFFFFFFFFFFFFFFFFULL;

// Value of one hexadecimal digit (either case). Does not validate: other
// characters give the same arithmetic's result.
UINT64 HexDigitValue(CHAR16 character);

// Skips spaces, tabs and leading zeros, then converts decimal digits.
// EFI_INVALID_PARAMETER for a null text or value, or a text beyond
// TextBound (nothing written); EFI_UNSUPPORTED on overflow (value MAX, end at
// the overflowing digit); otherwise EFI_SUCCESS with end (if given) at the
// first character that is not a digit.
EFI_STATUS ParseDecimalText(const CHAR16* text, const CHAR16** end, UINT64* value);

// As ParseDecimalText for hexadecimal digits, with an optional 0x prefix
// that counts only after at least one 0.
EFI_STATUS ParseHexText(const CHAR16* text, const CHAR16** end, UINT64* value);

// The value ParseHexText computes, without status or end position; 0 for a
// null text or one beyond TextBound.
UINT64 HexTextValue(const CHAR16* text);

// The counted forms: the same conversions of the Length characters of text,
// as if a zero followed them; end is an index into text.
EFI_STATUS ParseDecimalSpan(TextSpan text, UINTN* end, UINT64* value);
EFI_STATUS ParseHexSpan(TextSpan text, UINTN* end, UINT64* value);
UINT64 HexSpanValue(TextSpan text);

// A device-path argument's number as the parser stores it, leniently:
// hexadecimal when an x or X follows its leading spaces and at least one zero,
// decimal otherwise; digits up to the first other character; 0 for text
// without digits and for text longer than TextBound; all bits set on
// overflow. The common 0x form is read inline; any other text out of line.
UINT64 ArgumentNumberOutOfLine(TextSpan text);
inline UINT64 ArgumentNumber(TextSpan text) {
  // 0x and up to 16 hexadecimal digits, and nothing else: no overflow.
  const CHAR16* c = text.Chars;
  if (text.Length > 2 && text.Length <= 18 && c[0] == u'0' && (c[1] | 0x20) == u'x') {
    UINT64 value = 0;
    UINTN i = 2;
    for (; i < text.Length; ++i) {
      const CHAR16 lower = static_cast<CHAR16>(c[i] | 0x20);
      UINT64 digit = 0;
      if (c[i] >= u'0' && c[i] <= u'9') {
        digit = static_cast<UINT64>(c[i] - u'0');
      } else if (lower >= u'a' && lower <= u'f') {
        digit = static_cast<UINT64>(lower - u'a' + 10);
      } else {
        break;
      }
      value = value * 16 + digit;
    }
    if (i == text.Length) {
      return value;
    }
  }
  return ArgumentNumberOutOfLine(text);
}

// The same argument read strictly: spaces, then decimal digits or 0x and
// hexadecimal digits (with hexOnly, hexadecimal digits with or without 0x)
// and nothing else.
struct StrictNumber {
  // The whole text is such a number.
  bool IsNumber;
  // Its digits do not fit 64 bits (Value is then all bits set).
  bool Overflow;
  UINT64 Value;
};
StrictNumber ReadStrictNumber(TextSpan text, bool hexOnly);
