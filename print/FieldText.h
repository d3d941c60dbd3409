// Converting one parsed specification and its argument into the text of
// its field, and laying that field out: how many spaces pad it to its width
// and how many fill characters bring it to its precision. Nothing here
// touches the output; FormatOutput.h writes what this describes.
#pragma once

#include "print/BoundedTextLength.h"
#include "print/Conversions.h"
#include "print/FormatSpecification.h"

enum class NumberStyle : UINT8 { Decimal, GroupedDecimal, Hexadecimal };

// One number as the field shows it: its magnitude, the count of its digits
// and commas (0 when a zero precision hides a zero), and its sign or prefix
// character.
struct NumberText {
  static constexpr UINTN Capacity = 26; // 20 decimal digits and 6 commas
  UINT64 Magnitude;
  UINTN Length;
  CHAR8 Prefix; // '+', ' ', '-' or 0 for none
  NumberStyle Style;
};

enum class FieldKind : UINT8 {
  AsciiText,   // Length bytes at Text
  WideText,    // Length CHAR16 units at Text, read unaligned
  AsciiString, // an argument text: bytes up to a zero, at most Length of them
  WideString,  // an argument text: CHAR16 units up to a zero, at most Length
  Number,
};

// The text of one field and the least content width it takes (the
// precision, after a number's own rules). For a number, Length counts the
// digits, the commas and the prefix.
struct FieldText {
  FieldKind Kind;
  const UINT8* Text;
  UINT64 Length;
  UINT64 Precision;
  NumberText Number;
};

// Where a field's own characters live while it is written: the texts of
// %g, %t and %r, and a one-character text.
struct FieldStorage {
  ScratchText Scratch;
  UINT8 Unit[2];
};

// 10^0 to 10^19.
struct PowersOfTen {
  UINT64 Values[20];
};

constexpr PowersOfTen MakePowersOfTen() {
  PowersOfTen powers{};
  UINT64 value = 1;
  for (UINTN index = 0; index < 20; ++index) {
    powers.Values[index] = value;
    value *= 10;
  }
  return powers;
}

inline constexpr PowersOfTen PowerOfTenTable = MakePowersOfTen();
static_assert(PowerOfTenTable.Values[19] == 10000000000000000000ULL);

// The number of digits of magnitude (not 0): floor(bits * log10(2)) via
// 1233 / 4096, corrected by one comparison with a power of ten.
constexpr UINTN DecimalDigitCount(UINT64 magnitude) {
  const UINTN bits = 64 - static_cast<UINTN>(__builtin_clzll(magnitude));
  const UINTN estimate = (bits * 1233) >> 12;
  return estimate + (magnitude >= PowerOfTenTable.Values[estimate] ? 1 : 0);
}

static_assert(DecimalDigitCount(1) == 1 && DecimalDigitCount(9) == 1);
static_assert(DecimalDigitCount(10) == 2 && DecimalDigitCount(99) == 2);
static_assert(DecimalDigitCount(1000000) == 7);
static_assert(DecimalDigitCount(9999999999999999999ULL) == 19);
static_assert(DecimalDigitCount(CountMax) == 20);

constexpr UINTN HexadecimalDigitCount(UINT64 magnitude) {
  return (64 - static_cast<UINTN>(__builtin_clzll(magnitude)) + 3) / 4;
}

static_assert(HexadecimalDigitCount(1) == 1);
static_assert(HexadecimalDigitCount(0xF) == 1);
static_assert(HexadecimalDigitCount(0x10) == 2);
static_assert(HexadecimalDigitCount(CountMax) == 16);

// The field text of number conversion d, u, x, X or p and its slot.
inline FieldText ConvertNumber(const FormatSpecification& spec, UINT64 slot) {
  UINTN flags = spec.Flags;
  bool long64 = spec.Length == ArgumentLength::Long;
  switch (spec.Conversion) {
  case 'u':
    flags = (flags | FlagUnsigned) & ~FlagPlusPrefix;
    break;
  case 'x':
    flags |= FlagHexadecimal;
    break;
  case 'X':
    flags |= FlagHexadecimal | FlagZeroFill;
    break;
  case 'p':
    flags = (flags | FlagHexadecimal | FlagZeroFill) & ~(FlagPlusPrefix | FlagSpacePrefix);
    long64 = true;
    break;
  default: // 'd'
    break;
  }
  FieldText field;
  field.Kind = FieldKind::Number;
  field.Text = nullptr;
  NumberText& number = field.Number;
  number.Prefix = (flags & FlagPlusPrefix) != 0 ? '+' : (flags & FlagSpacePrefix) != 0 ? ' ' : 0;
  UINT64 precision = spec.Precision;

  // 32-bit arguments are sign-extended for d and taken as their low 32 bits
  // for u, x, X.
  UINT64 magnitude = long64 ? slot : static_cast<UINT32>(slot);
  const bool hexadecimal = (flags & FlagHexadecimal) != 0;
  bool grouped = false;
  if (!hexadecimal) {
    if ((flags & FlagCommaGroups) != 0) {
      flags &= ~FlagZeroFill;
      precision = 1;
      grouped = true;
    }
    if ((flags & FlagUnsigned) == 0) {
      const INT64 value =
          long64 ? static_cast<INT64>(slot) : static_cast<INT64>(static_cast<INT32>(slot));
      if (value < 0) {
        number.Prefix = '-';
        magnitude = 0 - static_cast<UINT64>(value);
      } else {
        magnitude = static_cast<UINT64>(value);
      }
    }
  }

  number.Magnitude = magnitude;
  number.Style = hexadecimal ? NumberStyle::Hexadecimal
                 : grouped   ? NumberStyle::GroupedDecimal
                             : NumberStyle::Decimal;
  if (magnitude == 0) {
    number.Length = precision == 0 ? 0 : 1;
  } else if (hexadecimal) {
    number.Length = HexadecimalDigitCount(magnitude);
  } else {
    const UINTN digits = DecimalDigitCount(magnitude);
    number.Length = digits + (grouped ? (digits - 1) / 3 : 0);
  }

  field.Length = number.Length;
  if (number.Prefix != 0) {
    field.Length += 1;
    precision = SaturatingAdd(precision, 1);
  }
  if ((flags & (FlagWidthGiven | FlagZeroFill | FlagLeftJustify | FlagPrecisionGiven)) ==
      (FlagWidthGiven | FlagZeroFill)) {
    precision = spec.Width;
  }
  field.Precision = precision;
  return field;
}

// The text of %a (ASCII) or %s and %S (CHAR16, wide) at address: a string
// to be read up to its zero, never past the precision when one was given nor
// past 1,000,000 characters. A null address gives "<null string>".
FieldText ConvertString(const FormatSpecification& spec, UINT64 address, bool wide);

// Measures an AsciiString or WideString field, which becomes an AsciiText
// or WideText of the length found.
void MeasureFieldText(FieldText& field);

// The field of any conversion but a number or a string: the texts of %c,
// %g, %t, %r, of line breaks, of the format's end, and of a conversion
// character outside the table, which prints itself. Takes the conversion's
// slot from arguments when it has one; storage holds the text.
FieldText ConvertOther(const FormatSpecification& spec, ArgumentCursor& arguments,
                       FieldStorage& storage);

// The field text of spec, taking the conversion's slot from arguments.
inline FieldText ConvertField(const FormatSpecification& spec, ArgumentCursor& arguments,
                              FieldStorage& storage) {
  switch (spec.Conversion) {
  case 'd':
  case 'u':
  case 'x':
  case 'X':
  case 'p':
    return ConvertNumber(spec, arguments.Take());
  case 'a':
    return ConvertString(spec, arguments.Take(), false);
  case 's':
  case 'S':
    return ConvertString(spec, arguments.Take(), true);
  default:
    return ConvertOther(spec, arguments, storage);
  }
}

// A field's spaces: Pad pads it to its width (before it, or after it when
// left-justified); Fill brings its text to the content width max(precision,
// length), as zeros after a number's prefix or as spaces before a text.
struct FieldLayout {
  UINT64 Pad;
  UINT64 Fill;
  UINT64 Content;
};

constexpr FieldLayout LayOutField(const FormatSpecification& spec, UINT64 precision,
                                  UINT64 length) {
  const UINT64 content = precision > length ? precision : length;
  const UINT64 pad =
      (spec.Flags & FlagWidthGiven) != 0 && spec.Width > content ? spec.Width - content : 0;
  return FieldLayout{pad, content - length, content};
}

constexpr bool SameLayout(FieldLayout a, FieldLayout b) {
  return a.Pad == b.Pad && a.Fill == b.Fill && a.Content == b.Content;
}

constexpr FormatSpecification WithWidth(UINT64 width) {
  FormatSpecification spec = FreshSpecification(0);
  SetFieldCount(spec, width);
  return spec;
}

// [%5d] of 42: three spaces; [%8.5d] of -42: two spaces, then two zeros
// after the sign; a text longer than its width gets no pad; a width without
// FlagWidthGiven (one at or above 2^63) pads nothing.
static_assert(SameLayout(LayOutField(WithWidth(5), 1, 2), FieldLayout{3, 0, 2}));
static_assert(SameLayout(LayOutField(WithWidth(8), 6, 3), FieldLayout{2, 3, 6}));
static_assert(SameLayout(LayOutField(WithWidth(3), 0, 6), FieldLayout{0, 0, 6}));
static_assert(SameLayout(LayOutField(WithWidth(CountMax), 0, 6), FieldLayout{0, 0, 6}));
static_assert(SameLayout(LayOutField(FreshSpecification(0), 0, 0), FieldLayout{0, 0, 0}));

inline constexpr CHAR8 DigitCharacters[] = "0123456789ABCDEF";

// Two decimal digits per entry, "00" to "99".
struct DecimalPairs {
  CHAR8 Characters[200];
};

constexpr DecimalPairs MakeDecimalPairs() {
  DecimalPairs pairs{};
  for (UINTN value = 0; value < 100; ++value) {
    pairs.Characters[2 * value] = static_cast<CHAR8>('0' + value / 10);
    pairs.Characters[2 * value + 1] = static_cast<CHAR8>('0' + value % 10);
  }
  return pairs;
}

inline constexpr DecimalPairs DecimalPairTable = MakeDecimalPairs();

static_assert(DecimalPairTable.Characters[0] == '0' && DecimalPairTable.Characters[1] == '0');
static_assert(DecimalPairTable.Characters[2 * 47] == '4' &&
              DecimalPairTable.Characters[2 * 47 + 1] == '7');
static_assert(DecimalPairTable.Characters[199] == '9');

// Calls store(offset, character) for each of the number.Length characters
// of number, from the last (offset number.Length - 1) to the first
// (offset 0): the digits, most significant first, with a comma between
// groups of three for the grouped style.
template <typename Store>
constexpr void ProduceNumberDigits(const NumberText& number, Store store) {
  if (number.Length == 0) {
    return;
  }
  UINT64 magnitude = number.Magnitude;
  UINTN at = number.Length;
  switch (number.Style) {
  case NumberStyle::Hexadecimal:
    do {
      store(--at, DigitCharacters[magnitude & 0xF]);
      magnitude >>= 4;
    } while (magnitude != 0);
    return;
  case NumberStyle::GroupedDecimal: {
    UINTN written = 0;
    do {
      if (written != 0 && written % 3 == 0) {
        store(--at, ',');
      }
      store(--at, static_cast<CHAR8>('0' + magnitude % 10));
      magnitude /= 10;
      ++written;
    } while (magnitude != 0);
    return;
  }
  case NumberStyle::Decimal:
    // Two digits per division; below 2^32 in 32-bit arithmetic.
    while (magnitude > 0xFFFFFFFFULL) {
      const UINTN pair = static_cast<UINTN>(magnitude % 100);
      magnitude /= 100;
      store(--at, DecimalPairTable.Characters[2 * pair + 1]);
      store(--at, DecimalPairTable.Characters[2 * pair]);
    }
    UINT32 low = static_cast<UINT32>(magnitude);
    while (low >= 100) {
      const UINT32 pair = low % 100;
      low /= 100;
      store(--at, DecimalPairTable.Characters[2 * pair + 1]);
      store(--at, DecimalPairTable.Characters[2 * pair]);
    }
    if (low >= 10) {
      store(--at, DecimalPairTable.Characters[2 * low + 1]);
      store(--at, DecimalPairTable.Characters[2 * low]);
    } else {
      store(--at, static_cast<CHAR8>('0' + low));
    }
    return;
  }
}
