// Parsing one format element: the characters after a % (flags, width,
// precision, length and conversion), or a line break, read into a
// FormatSpecification. Constant-evaluable, so the compile-time argument
// check reads a format with this very parser.
#pragma once

#include "print/FormatCore.h"

// Flag bits of one format element. The caller's bits (WideOutput, WideFormat,
// CountOnly) choose the output and the format's character size before the
// first element and are never among an element's flags.
inline constexpr UINTN FlagLeftJustify = 0x0001;
inline constexpr UINTN FlagPlusPrefix = 0x0002;
inline constexpr UINTN FlagSpacePrefix = 0x0004;
inline constexpr UINTN FlagCommaGroups = 0x0008;
inline constexpr UINTN FlagLong = 0x0010;
inline constexpr UINTN FlagZeroFill = 0x0020;
inline constexpr UINTN FlagHexadecimal = 0x0080;
inline constexpr UINTN FlagWidthGiven = 0x0200;
inline constexpr UINTN FlagPrecisionGiven = 0x0800;
inline constexpr UINTN FlagUnsigned = 0x4000;

inline constexpr UINT64 CountMax = 0xFFFFFFFFFFFFFFFFULL;

// a + b, held at CountMax instead of wrapping.
constexpr UINT64 SaturatingAdd(UINT64 a, UINT64 b) {
  return b > CountMax - a ? CountMax : a + b;
}

static_assert(SaturatingAdd(2, 3) == 5);
static_assert(SaturatingAdd(CountMax - 1, 1) == CountMax);
static_assert(SaturatingAdd(CountMax - 1, 2) == CountMax);
static_assert(SaturatingAdd(CountMax, CountMax) == CountMax);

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

// How wide an integer argument is read: its low 32 bits, or the whole slot
// (l or L, and %p).
enum class ArgumentLength : UINT8 { Default, Long };

// One format element as the format states it. Flags holds the
// element's flags (left-justify, prefixes, grouping, zero fill, width
// and precision given). A width at or above 2^63 (negative as a signed
// number, such as -1 passed for *) counts as no width: it neither pads nor
// zero-fills. Conversion is the conversion character; '\n' stands for a line
// break that prints "\r\n" and '\r' for a lone carriage return; 0 means the
// format ended inside the element.
struct FormatSpecification {
  UINTN Flags;
  UINT64 Width;
  UINT64 Precision;
  ArgumentLength Length;
  UINT32 Conversion;
};

// The state at the start of every element: no flags, width 0, precision 1.
constexpr FormatSpecification FreshSpecification() {
  return FormatSpecification{0, 0, 1, ArgumentLength::Default, 0};
}

constexpr void SetFieldCount(FormatSpecification& spec, UINT64 value) {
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

// Reads the line break at position: a line feed, optionally followed by a
// carriage return, or a carriage return, optionally followed by a line feed.
// Returns the position after it; conversion becomes '\n' for a break that
// prints "\r\n", '\r' for a lone carriage return.
// One format character as the engine compares it. A char widens with its
// sign, as it always has: every character the grammar names is below 0x80,
// so a byte above that matches nothing either way, and an unknown conversion
// prints back exactly as it was read.
template <typename FormatChar>
constexpr UINT32 FormatUnit(FormatChar character) {
  return static_cast<UINT32>(character);
}

template <typename FormatChar>
constexpr const FormatChar* ReadLineBreak(const FormatChar* position, UINT32& conversion) {
  const UINT32 first = FormatUnit(position[0]);
  const UINT32 second = FormatUnit(position[1]);
  if (first == '\n') {
    conversion = '\n';
    return position + (second == '\r' ? 2 : 1);
  }
  conversion = second == '\n' ? '\n' : '\r';
  return position + (second == '\n' ? 2 : 1);
}

// Reads the element that follows a %, starting at position, into spec
// and returns the position after the element (the terminator if the format
// ends first). Each * takes the next slot from arguments, which only needs a
// Take() giving a UINT64. A run of digits that exceeds 64 bits reads as
// 2^64 - 1.
template <typename FormatChar, typename Arguments>
constexpr const FormatChar* ParseSpecification(const FormatChar* position,
                                               FormatSpecification& spec, Arguments& arguments) {
  for (;;) {
    const UINT32 character = FormatUnit(*position);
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
      spec.Length = ArgumentLength::Long;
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
    case 0:
      spec.Conversion = 0;
      return position;
    case '\n':
    case '\r':
      return ReadLineBreak(position, spec.Conversion);
    default:
      spec.Conversion = character;
      return position + 1;
    }
    ++position;
  }
}
