// Bounded length of CHAR16 text.
#pragma once

#include "uefi/Uefi.h"

// The longest text, in characters, that the number parsers and the print
// engine accept.
inline constexpr UINTN TextBound = 1000000;

// Returns the number of characters before the terminating zero, or bound if
// the text has at least that many; 0 for a null text. Reads no character at
// or beyond index bound. bound must be at least 1.
UINTN TextLengthBounded(const CHAR16* text, UINTN bound);

// Characters [0, Length) of a text that need not be zero-ended, such as one
// argument inside a whole device-path text. At reads a zero past the end, so
// a reader written for zero-ended text stops there as it would at the zero.
struct TextSpan {
  const CHAR16* Chars;
  UINTN Length;

  constexpr CHAR16 At(UINTN i) const { return i < Length ? Chars[i] : 0; }
};

// The span of a zero-ended text, measured up to bound characters.
inline TextSpan ZeroEndedSpan(const CHAR16* text, UINTN bound) {
  return {text, TextLengthBounded(text, bound)};
}
