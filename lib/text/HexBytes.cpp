#include "lib/text/HexBytes.h"

#include "lib/text/CharacterClass.h"
#include "lib/text/TextLength.h"

EFI_STATUS ParseHexBytes(const CHAR16* text, UINTN digitCount, UINT8* output, UINTN outputSize) {
  if (text == nullptr || output == nullptr || digitCount > TextBound || digitCount % 2 != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (outputSize < digitCount / 2) {
    return EFI_BUFFER_TOO_SMALL;
  }
  // Validate first so that a failure writes nothing; the scan stops at the
  // first non-digit, which covers a terminator inside the count.
  for (UINTN index = 0; index < digitCount; ++index) {
    if (!IsHexDigit(text[index])) {
      return EFI_UNSUPPORTED;
    }
  }
  for (UINTN index = 0; index < digitCount / 2; ++index) {
    output[index] = static_cast<UINT8>(HexDigitArithmetic(text[2 * index]) * 16 +
                                       HexDigitArithmetic(text[2 * index + 1]));
  }
  return EFI_SUCCESS;
}
