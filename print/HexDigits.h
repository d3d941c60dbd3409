// Upper-case hexadecimal digits and the GUID text built from them, for the
// engine's conversions and for device-path text written without the engine.
#pragma once

#include "lib/memory/Unaligned.h"
#include "uefi/Uefi.h"

inline constexpr CHAR8 UpperHexDigits[] = "0123456789ABCDEF";

// Writes the low 4 * digits bits of value as exactly digits upper-case
// hexadecimal digits; returns the position after them.
template <typename Char>
constexpr Char* WriteHexDigits(Char* out, UINT64 value, UINTN digits) {
  for (UINTN index = digits; index != 0; --index) {
    out[index - 1] = static_cast<Char>(UpperHexDigits[value & 0xF]);
    value >>= 4;
  }
  return out + digits;
}

// Writes the GUID at guid (read unaligned) in registry form, 8-4-4-4-12
// upper-case digits, as %g prints it; returns the position after it.
template <typename Char>
Char* WriteGuidText(Char* out, const UINT8* guid) {
  out = WriteHexDigits(out, ReadUnaligned32(guid), 8);
  *out++ = static_cast<Char>('-');
  out = WriteHexDigits(out, ReadUnaligned16(guid + 4), 4);
  *out++ = static_cast<Char>('-');
  out = WriteHexDigits(out, ReadUnaligned16(guid + 6), 4);
  *out++ = static_cast<Char>('-');
  out = WriteHexDigits(out, static_cast<UINT32>(guid[8]) << 8 | guid[9], 4);
  *out++ = static_cast<Char>('-');
  for (UINTN index = 10; index < 16; ++index) {
    out = WriteHexDigits(out, guid[index], 2);
  }
  return out;
}

static_assert([] {
  CHAR8 text[4] = {};
  return WriteHexDigits(text, 0x1A2B, 4) == text + 4 && text[0] == '1' && text[3] == 'B';
}());
