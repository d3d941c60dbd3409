// Character classes and digit arithmetic shared by the text parsers.
#pragma once

#include "uefi/Uefi.h"

constexpr bool IsDecimalDigit(CHAR16 character) {
  return character >= u'0' && character <= u'9';
}

constexpr bool IsHexDigit(CHAR16 character) {
  return IsDecimalDigit(character) || (character >= u'A' && character <= u'F') ||
         (character >= u'a' && character <= u'f');
}

// Whitespace in node text: space and horizontal tab only.
constexpr bool IsTextSpace(CHAR16 character) {
  return character == u' ' || character == u'\t';
}

// The digit value of a hexadecimal digit in either case. Other characters
// follow the same arithmetic: lower-case letters fold to upper case and the
// result is the code minus 55, sign-extended from 32 bits.
constexpr UINT64 HexDigitArithmetic(CHAR16 character) {
  if (IsDecimalDigit(character)) {
    return static_cast<UINT64>(character - u'0');
  }
  INT32 code = character;
  if (character >= u'a' && character <= u'z') {
    code -= 0x20;
  }
  return static_cast<UINT64>(static_cast<INT64>(code - 55));
}
