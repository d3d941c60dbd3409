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
