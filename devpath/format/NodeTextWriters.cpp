/*
 * Writes numbers, GUIDs, IP addresses and text fields as CHAR16 characters straight into room
 * reserved beforehand. Each Put function starts at out and returns the position behind its last
 * character, so calls can be chained. They are not told how much room is left, so the reservation
 * has to cover the longest possible text.
 */
#include "devpath/format/NodeTextWriters.h"

#include "lib/memory/Unaligned.h"
#include "print/HexDigits.h"

CHAR16* GrowNodeTextRoom(TextBuffer* buffer, UINT64 count) {
  if (!ReserveTextRoom(buffer, count)) {
    return nullptr;
  }
  return buffer->Text + buffer->CharCount;
}

namespace {

// The digits of value, at least minimumDigits of them: one per started
// group of four significant bits, and one for 0.
inline CHAR16* PutHexDigits(CHAR16* out, UINT64 value, UINTN minimumDigits) {
  // Adding 3 to the count of significant bits rounds it up to whole digits: 0x1F has 59 leading
  // zeros, and (67 - 59) / 4 gives 2. Zero is handled apart because __builtin_clzll is undefined
  // for it.
  UINTN digits = value == 0 ? 1 : (67 - static_cast<UINTN>(__builtin_clzll(value))) / 4;
  if (digits < minimumDigits) {
    digits = minimumDigits;
  }
  return WriteHexDigits(out, value, digits);
}

} // namespace

// The number writers stay out of line: inlined at each of the routines' many
// calls they would add kilobytes to the firmware image for little gain.
[[gnu::noinline]] CHAR16* PutHex(CHAR16* out, UINT64 value, UINTN minimumDigits) {
  return PutHexDigits(out, value, minimumDigits);
}

[[gnu::noinline]] CHAR16* PutPrefixedHex(CHAR16* out, UINT64 value) {
  out[0] = u'0';
  out[1] = u'x';
  return PutHexDigits(out + 2, value, 1);
}

[[gnu::noinline]] CHAR16* PutUnsigned(CHAR16* out, UINT64 value) {
  // The largest UINT64 has 20 decimal digits. They are produced last digit first and then copied
  // out backwards.
  CHAR16 digits[20];
  UINTN count = 0;
  do {
    digits[count++] = static_cast<CHAR16>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count != 0) {
    *out++ = digits[--count];
  }
  return out;
}

CHAR16* PutDecimal(CHAR16* out, INT64 value) {
  if (value < 0) {
    *out++ = u'-';
    // Negated as an unsigned number, because the lowest INT64 has no positive counterpart; it
    // prints as -9223372036854775808.
    return PutUnsigned(out, 0 - static_cast<UINT64>(value));
  }
  return PutUnsigned(out, static_cast<UINT64>(value));
}

CHAR16* PutHexBytes(CHAR16* out, const UINT8* bytes, UINTN count) {
  for (UINTN i = 0; i < count; ++i) {
    out = WriteHexDigits(out, bytes[i], 2);
  }
  return out;
}

CHAR16* PutGuid(CHAR16* out, const UINT8* guid) {
  return WriteGuidText(out, guid);
}

CHAR16* PutIPv4(CHAR16* out, const UINT8* address) {
  for (UINTN i = 0; i < 4; ++i) {
    if (i != 0) {
      *out++ = u'.';
    }
    out = PutUnsigned(out, address[i]);
  }
  return out;
}

CHAR16* PutIPv6(CHAR16* out, const UINT8* address) {
  for (UINTN i = 0; i < 16; i += 2) {
    if (i != 0) {
      *out++ = u':';
    }
    // Each group keeps its leading zeros and no run of zeros is shortened, so the text is always
    // 39 characters long.
    out = WriteHexDigits(out, address[i], 2);
    out = WriteHexDigits(out, address[i + 1], 2);
  }
  return out;
}

CHAR16* PutAsciiField(CHAR16* out, const UINT8* bytes, UINTN offset, UINTN end, UINTN* next) {
  UINTN i = offset;
  for (; i < end && bytes[i] != 0; ++i) {
    *out++ = bytes[i];
  }
  *next = i < end ? i + 1 : end;
  return out;
}

CHAR16* PutWideField(CHAR16* out, const UINT8* bytes, UINTN offset, UINTN end) {
  // Stops at a zero character or when less than a whole character is left, so an odd last byte is
  // not printed.
  for (UINTN i = offset; i + sizeof(CHAR16) <= end; i += sizeof(CHAR16)) {
    const UINT16 character = ReadUnaligned16(bytes + i);
    if (character == 0) {
      break;
    }
    *out++ = character;
  }
  return out;
}
