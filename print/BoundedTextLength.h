// Lengths of the texts the engine reads (its format and its %a, %s and %S
// arguments), never reading past a bound.
#pragma once

#include "uefi/Uefi.h"

// Length of an ASCII text, reading at most limit bytes.
UINT64 AsciiLengthWithin(const UINT8* text, UINT64 limit);

// Length of a CHAR16 text read unaligned, reading at most limit units.
UINT64 WideLengthWithin(const UINT8* text, UINT64 limit);

// 0 for null; the length of the ASCII text when at most 1,000,000;
// otherwise 1,000,001. Reads at most 1,000,001 characters.
UINTN AsciiTextLength(const CHAR8* text);
