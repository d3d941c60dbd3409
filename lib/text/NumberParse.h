// Decimal and hexadecimal CHAR16 text to unsigned 64-bit numbers.
#pragma once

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
