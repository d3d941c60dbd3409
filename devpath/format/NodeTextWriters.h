// The writers every format routine puts its text down with: a routine asks
// its buffer for room for the most characters its text can take
// (NodeTextRoom), writes the pieces at the position it gets, each writer
// returning the position after its characters, and ends the text there
// (EndNodeText). No pass through the print engine: each writer gives the
// characters of the format element named beside it.
#pragma once

#include "devpath/format/TextBuffer.h"
#include "print/HexDigits.h"
#include "uefi/DevicePathNodes.h"
#include "uefi/Uefi.h"

// Grows the buffer for count more characters and the zero; the position to
// write at, or null when the buffer is (or has just become) failed.
CHAR16* GrowNodeTextRoom(TextBuffer* buffer, UINT64 count);

// Room for count more characters and the zero after the text: the position
// to write them at, or null when the buffer is failed.
inline CHAR16* NodeTextRoom(TextBuffer* buffer, UINT64 count) {
  if (buffer->Text != nullptr && count < buffer->Capacity / 2 - buffer->CharCount) {
    return buffer->Text + buffer->CharCount;
  }
  return GrowNodeTextRoom(buffer, count);
}

// Ends the text at end, a position inside the room NodeTextRoom gave.
inline void EndNodeText(TextBuffer* buffer, CHAR16* end) {
  *end = 0;
  buffer->CharCount = static_cast<UINT64>(end - buffer->Text);
}

// The most characters a number field of node layout prints: 0x-prefixed
// hexadecimal (0x%x), bare hexadecimal digits, or unsigned decimal.
template <typename T>
constexpr UINT64 PrefixedHexMost(NodeField<T>) {
  return 2 + 2 * sizeof(T);
}
template <typename T>
constexpr UINT64 DecimalMost(NodeField<T>) {
  return sizeof(T) == 1 ? 3 : sizeof(T) == 2 ? 5 : sizeof(T) == 4 ? 10 : 20;
}
// The same for a value of a given width in bytes.
constexpr UINT64 PrefixedHexMost(UINTN width) {
  return 2 + 2 * width;
}

// A literal's length in characters, for the room a routine asks.
template <UINTN Size>
constexpr UINT64 TextMost(const CHAR16 (&)[Size]) {
  return Size - 1;
}

inline constexpr UINT64 GuidMost = 36;
inline constexpr UINT64 IPv4Most = 15;
inline constexpr UINT64 IPv6Most = 39;

// A literal's characters (not its zero).
template <UINTN Size>
CHAR16* PutText(CHAR16* out, const CHAR16 (&text)[Size]) {
  for (UINTN i = 0; i + 1 < Size; ++i) {
    out[i] = text[i];
  }
  return out + Size - 1;
}

// A zero-ended text's characters (not its zero): %s of a keyword.
inline CHAR16* PutString(CHAR16* out, const CHAR16* text) {
  while (*text != 0) {
    *out++ = *text++;
  }
  return out;
}

// Upper-case hexadecimal digits of value, at least minimumDigits of them
// (zero-padded): %x, %02x, %08x, %016lx.
CHAR16* PutHex(CHAR16* out, UINT64 value, UINTN minimumDigits);
// "0x" and the digits: 0x%x, 0x%lx.
CHAR16* PutPrefixedHex(CHAR16* out, UINT64 value);
// 0x%x of a byte, inline: byte fields (Pci's device and function, USB's
// ports) are the most common numbers of a path's text.
inline CHAR16* PutPrefixedByteHex(CHAR16* out, UINT8 value) {
  out[0] = u'0';
  out[1] = u'x';
  if (value < 16) {
    out[2] = static_cast<CHAR16>(UpperHexDigits[value]);
    return out + 3;
  }
  out[2] = static_cast<CHAR16>(UpperHexDigits[value >> 4]);
  out[3] = static_cast<CHAR16>(UpperHexDigits[value & 0xF]);
  return out + 4;
}

// Decimal digits: %lu, %d of a value that is not negative.
CHAR16* PutUnsigned(CHAR16* out, UINT64 value);
// %d: a '-' before a negative value, then its magnitude.
CHAR16* PutDecimal(CHAR16* out, INT64 value);
// Each of count bytes as %02x (at most 2 * count characters).
CHAR16* PutHexBytes(CHAR16* out, const UINT8* bytes, UINTN count);
// A GUID read unaligned, as %g: 36 characters.
CHAR16* PutGuid(CHAR16* out, const UINT8* guid);
// %d.%d.%d.%d of four bytes: at most 15 characters.
CHAR16* PutIPv4(CHAR16* out, const UINT8* address);
// Eight groups of two %02x bytes joined by ':': 39 characters.
CHAR16* PutIPv6(CHAR16* out, const UINT8* address);
// The bytes of [offset, end) up to the first zero, each as a character, as %a
// prints a text: at most end - offset characters. *next is the offset after
// the zero, or end when none ends the text (or offset is at or past end).
CHAR16* PutAsciiField(CHAR16* out, const UINT8* bytes, UINTN offset, UINTN end, UINTN* next);
// The CHAR16 characters of [offset, end) (whole ones, read unaligned) up to
// the first zero, as %s prints a text: at most (end - offset) / 2.
CHAR16* PutWideField(CHAR16* out, const UINT8* bytes, UINTN offset, UINTN end);
