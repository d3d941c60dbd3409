// Hexadecimal digit pairs to bytes.
#pragma once

#include "uefi/Uefi.h"

// Converts the first digitCount characters of text, high digit first, into
// digitCount / 2 bytes at output. Writes only on EFI_SUCCESS.
// EFI_INVALID_PARAMETER: null text or output, odd count or count above
// 1,000,000. EFI_BUFFER_TOO_SMALL: outputSize below digitCount / 2.
// EFI_UNSUPPORTED: a character that is not a hexadecimal digit (scanning
// stops there, so nothing past a terminator is read).
EFI_STATUS ParseHexBytes(const CHAR16* text, UINTN digitCount, UINT8* output, UINTN outputSize);
