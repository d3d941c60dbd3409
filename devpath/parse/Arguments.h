// The argument tokenizer and the converters the parse routines share to turn
// argument text into node fields.
#pragma once

#include "uefi/Uefi.h"

// Returns the argument at *cursor and moves the cursor past it. The comma
// that ends the argument is overwritten with a zero. Once the text is used
// up, every call returns an empty text; never returns null.
CHAR16* NextArgument(CHAR16** cursor);

// Converts an argument: hexadecimal when an x or X follows its leading spaces
// and zeros, decimal otherwise. Gives 0 for text without digits and for text
// longer than TextBound characters, and all bits set on overflow.
UINT64 ArgToNumber(const CHAR16* text);

// Stores ArgToNumber(text) at destination, which may be unaligned.
void ArgToNumber64(const CHAR16* text, void* destination);

// Text lengths are measured up to this many characters. Every node whose
// size follows an argument's length grows by at least one byte for every two
// characters, so a longer argument always makes a node past 65,535 bytes.
inline constexpr UINTN ArgumentLengthCap = 0x20000;

// The length of an argument, at most ArgumentLengthCap.
UINTN ArgumentLength(const CHAR16* text);

// True when text equals keyword exactly, case included. An empty text matches
// no keyword.
bool ArgumentIs(const CHAR16* text, const CHAR16* keyword);

struct KeywordValue {
  const CHAR16* Keyword;
  UINT64 Value;
};

// Looks text up in a keyword table; stores the value of the first match.
template <UINTN Count>
bool LookUpKeyword(const CHAR16* text, const KeywordValue (&table)[Count], UINT64* value) {
  for (const KeywordValue& entry : table) {
    if (ArgumentIs(text, entry.Keyword)) {
      *value = entry.Value;
      return true;
    }
  }
  return false;
}

// Writes the low 8 bits of the first count characters of text to output.
void StoreTextBytes(UINT8* output, const CHAR16* text, UINTN count);

// Returns the piece of text at *cursor up to the next separator, which is
// overwritten with a zero, and moves the cursor past it. At the end of the
// text it returns the empty text and leaves the cursor there.
CHAR16* NextPiece(CHAR16** cursor, CHAR16 separator);

// Parses a registry-format GUID into the 16 bytes at field, which may be
// unaligned. A malformed text leaves the field as it was.
void StoreGuidText(UINT8* field, const CHAR16* text);

// Copies a GUID constant into the 16 bytes at field.
void StoreGuid(UINT8* field, const EFI_GUID& guid);
