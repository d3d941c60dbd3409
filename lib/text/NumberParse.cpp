#include "lib/text/NumberParse.h"

#include "lib/text/CharacterClass.h"

namespace {

struct Conversion {
  EFI_STATUS Status;
  UINT64 Value;
  UINTN End;
};

// Converts the number at text (within the text bound): whitespace, leading
// zeros, for radix 16 an optional x after at least one zero, then digits
// until the first non-digit. Overflow stops at the offending digit with the
// value MAX.
template <UINT64 Radix>
Conversion ConvertNumber(TextSpan text) {
  UINTN position = 0;
  while (IsTextSpace(text.At(position))) {
    ++position;
  }
  const UINTN zeros = position;
  while (text.At(position) == u'0') {
    ++position;
  }
  if (Radix == 16 && (text.At(position) == u'x' || text.At(position) == u'X')) {
    if (position == zeros) {
      return {EFI_SUCCESS, 0, 0};
    }
    ++position;
  }
  UINT64 value = 0;
  for (;; ++position) {
    const CHAR16 c = text.At(position);
    if (!(Radix == 16 ? IsHexDigit(c) : IsDecimalDigit(c))) {
      break;
    }
    const UINT64 digit = HexDigitArithmetic(c);
    if (value > (NumberMax - digit) / Radix) {
      return {EFI_UNSUPPORTED, NumberMax, position};
    }
    value = value * Radix + digit;
  }
  return {EFI_SUCCESS, value, position};
}

template <UINT64 Radix>
EFI_STATUS ParseNumberSpan(TextSpan text, UINTN* end, UINT64* value) {
  if (text.Chars == nullptr || value == nullptr || text.Length > TextBound) {
    return EFI_INVALID_PARAMETER;
  }
  const Conversion conversion = ConvertNumber<Radix>(text);
  *value = conversion.Value;
  if (end != nullptr) {
    *end = conversion.End;
  }
  return conversion.Status;
}

template <UINT64 Radix>
EFI_STATUS ParseNumberText(const CHAR16* text, const CHAR16** end, UINT64* value) {
  if (text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN index = 0;
  const EFI_STATUS status =
      ParseNumberSpan<Radix>(ZeroEndedSpan(text, TextBound + 1), &index, value);
  if (status != EFI_INVALID_PARAMETER && end != nullptr) {
    *end = text + index;
  }
  return status;
}

// Digits of radix from start up to the first other character.
struct DigitRun {
  UINT64 Value;
  UINTN End;
  bool Overflow;
};

DigitRun ReadDigits(TextSpan text, UINTN start, UINT64 radix) {
  DigitRun run{0, start, false};
  for (; run.End < text.Length; ++run.End) {
    const CHAR16 c = text.Chars[run.End];
    if (!(radix == 16 ? IsHexDigit(c) : IsDecimalDigit(c))) {
      break;
    }
    const UINT64 digit = HexDigitArithmetic(c);
    if (run.Overflow || run.Value > (NumberMax - digit) / radix) {
      run.Overflow = true;
      run.Value = NumberMax;
    } else {
      run.Value = run.Value * radix + digit;
    }
  }
  return run;
}

bool IsHexadecimalX(CHAR16 character) {
  return character == u'x' || character == u'X';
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
  if (text == nullptr) {
    return 0;
  }
  return HexSpanValue(ZeroEndedSpan(text, TextBound + 1));
}

EFI_STATUS ParseDecimalSpan(TextSpan text, UINTN* end, UINT64* value) {
  return ParseNumberSpan<10>(text, end, value);
}

EFI_STATUS ParseHexSpan(TextSpan text, UINTN* end, UINT64* value) {
  return ParseNumberSpan<16>(text, end, value);
}

UINT64 HexSpanValue(TextSpan text) {
  if (text.Chars == nullptr || text.Length > TextBound) {
    return 0;
  }
  return ConvertNumber<16>(text).Value;
}

UINT64 ArgumentNumberOutOfLine(TextSpan text) {
  // Up to 19 decimal digits and nothing else cannot overflow; any other text
  // takes the general reading below.
  const CHAR16* c = text.Chars;
  if (text.Length <= 19) {
    UINT64 value = 0;
    UINTN i = 0;
    for (; i < text.Length && IsDecimalDigit(c[i]); ++i) {
      value = value * 10 + static_cast<UINT64>(c[i] - u'0');
    }
    if (i == text.Length) {
      return value;
    }
  }
  if (text.Length > TextBound) {
    return 0;
  }
  UINTN i = 0;
  while (text.At(i) == u' ') {
    ++i;
  }
  // The choice of base looks past spaces only, the conversion past tabs too.
  const bool tabFirst = text.At(i) == u'\t';
  while (IsTextSpace(text.At(i))) {
    ++i;
  }
  const UINTN zerosStart = i;
  while (text.At(i) == u'0') {
    ++i;
  }
  if (!tabFirst && IsHexadecimalX(text.At(i))) {
    // An x without a 0 before it: no number.
    return i == zerosStart ? 0 : ReadDigits(text, i + 1, 16).Value;
  }
  return ReadDigits(text, i, 10).Value;
}

StrictNumber ReadStrictNumber(TextSpan text, bool hexOnly) {
  if (text.Length > TextBound) {
    return {false, false, 0};
  }
  UINTN i = 0;
  while (text.At(i) == u' ') {
    ++i;
  }
  const bool prefixed = text.At(i) == u'0' && IsHexadecimalX(text.At(i + 1));
  const UINTN start = prefixed ? i + 2 : i;
  const DigitRun run = ReadDigits(text, start, prefixed || hexOnly ? 16 : 10);
  return {start < text.Length && run.End == text.Length, run.Overflow, run.Value};
}
