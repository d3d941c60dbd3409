// Reading one format specification (the characters after a %): flags,
// width, precision and the conversion character.
#pragma once

#include "print/Format.h"

// State bits of one specification, kept in the flag word next to the
// caller's bits.
inline constexpr UINTN FlagLeftJustify = 0x0001;
inline constexpr UINTN FlagPlusPrefix = 0x0002;
inline constexpr UINTN FlagSpacePrefix = 0x0004;
inline constexpr UINTN FlagCommaGroups = 0x0008;
inline constexpr UINTN FlagLong = 0x0010;
inline constexpr UINTN FlagZeroFill = 0x0020;
inline constexpr UINTN FlagHexadecimal = 0x0080;
inline constexpr UINTN FlagWidthGiven = 0x0200;
inline constexpr UINTN FlagWideText = 0x0400;
inline constexpr UINTN FlagPrecisionGiven = 0x0800;
inline constexpr UINTN FlagNumber = 0x1000;
inline constexpr UINTN FlagUnsigned = 0x4000;
// The only bits a caller's flag word contributes.
inline constexpr UINTN CallerFlags = WideOutput | WideFormat | CountOnly;

inline constexpr UINT64 CountMax = 0xFFFFFFFFFFFFFFFFULL;

// a + b, held at CountMax instead of wrapping.
constexpr UINT64 SaturatingAdd(UINT64 a, UINT64 b) {
  return b > CountMax - a ? CountMax : a + b;
}

// Hands out argument slots in order; a slot beyond the list reads 0.
struct ArgumentCursor {
  ArgumentList List;
  UINTN Next;

  UINT64 Take() {
    if (List.Slots == nullptr || Next >= List.Count) {
      return 0;
    }
    return List.Slots[Next++];
  }
};

// Width, precision and flags of one element. A width at or above 2^63
// (negative as a signed number, such as -1 passed for *) counts as no width:
// it neither pads nor zero-fills.
struct FieldSpec {
  UINTN Flags;
  UINT64 Width;
  UINT64 Precision;
};

constexpr FieldSpec FreshFieldSpec(UINTN callerFlags) {
  return FieldSpec{callerFlags & CallerFlags, 0, 1};
}

inline void SetFieldCount(FieldSpec& spec, UINT64 value) {
  if ((spec.Flags & FlagPrecisionGiven) != 0) {
    spec.Precision = value;
  } else if (static_cast<INT64>(value) >= 0) {
    spec.Width = value;
    spec.Flags |= FlagWidthGiven;
  } else {
    spec.Width = 0;
    spec.Flags &= ~FlagWidthGiven;
  }
}

// Reads the flags, width and precision that follow a %, starting at
// position, and returns the position of the conversion character (the
// terminator if the format ends first). Each * takes the next slot. A run of
// digits that exceeds 64 bits reads as 2^64 - 1.
template <typename FormatChar>
const FormatChar* ParseSpecification(const FormatChar* position, FieldSpec& spec,
                                     ArgumentCursor& arguments) {
  for (;;) {
    const UINT32 character = *position;
    switch (character) {
    case '-':
      spec.Flags |= FlagLeftJustify;
      break;
    case '+':
      spec.Flags |= FlagPlusPrefix;
      break;
    case ' ':
      spec.Flags |= FlagSpacePrefix;
      break;
    case ',':
      spec.Flags |= FlagCommaGroups;
      break;
    case '.':
      spec.Flags |= FlagPrecisionGiven;
      break;
    case 'l':
    case 'L':
      spec.Flags |= FlagLong;
      break;
    case '*':
      SetFieldCount(spec, arguments.Take());
      break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      if (character == '0' && (spec.Flags & FlagPrecisionGiven) == 0) {
        spec.Flags |= FlagZeroFill;
      }
      UINT64 value = 0;
      UINT32 digit;
      while ((digit = static_cast<UINT32>(*position) - '0') <= 9) {
        value = value > (CountMax - digit) / 10 ? CountMax : value * 10 + digit;
        ++position;
      }
      SetFieldCount(spec, value);
      continue;
    }
    default:
      return position;
    }
    ++position;
  }
}
