// Converting one parsed format element and its argument into the text of
// its field, and laying that field out: how many spaces pad it to its width
// and how many fill characters bring it to its precision. Nothing here
// touches the output; FormatOutput.h writes what this describes.
#pragma once

#include "lib/text/TextLength.h"
#include "print/BoundedTextLength.h"
#include "print/Conversions.h"
#include "print/FormatSpecification.h"
#include "print/HexDigits.h"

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

// For each bit length b of a 32-bit value, a step that gives the value's
// decimal digit count in the upper half of value + step: k << 32 when every
// b-bit value has k digits, (k + 1) << 32 minus 10^k when the b-bit values
// reach 10^k from below (the sum then carries into k + 1 exactly from 10^k).
struct DigitCountSteps {
  UINT64 Values[33];
};

constexpr UINTN DigitsByDivision(UINT64 value) {
  UINTN digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

constexpr DigitCountSteps MakeDigitCountSteps() {
  DigitCountSteps steps{};
  for (UINTN bits = 1; bits <= 32; ++bits) {
    const UINT64 lowest = 1ULL << (bits - 1);
    const UINT64 highest = (1ULL << bits) - 1;
    const UINTN digits = DigitsByDivision(lowest);
    steps.Values[bits] = DigitsByDivision(highest) > digits
                             ? ((digits + 1) << 32) - PowerOfTenTable.Values[digits]
                             : static_cast<UINT64>(digits) << 32;
  }
  return steps;
}

inline constexpr DigitCountSteps DigitCountStepTable = MakeDigitCountSteps();

// The number of decimal digits of magnitude (not 0). Below 2^32 one table
// step and a shift; above, floor(bits * log10(2)) via 1233 / 4096,
// corrected by one comparison with a power of ten.
constexpr UINTN DecimalDigitCount(UINT64 magnitude) {
  const UINTN bits = 64 - static_cast<UINTN>(__builtin_clzll(magnitude));
  if (bits <= 32) {
    return static_cast<UINTN>((magnitude + DigitCountStepTable.Values[bits]) >> 32);
  }
  const UINTN estimate = (bits * 1233) >> 12;
  return estimate + (magnitude >= PowerOfTenTable.Values[estimate] ? 1 : 0);
}

// The step table against plain division at every power of ten and both
// ends of every bit length.
constexpr bool DigitCountsHold() {
  for (UINTN bits = 1; bits <= 64; ++bits) {
    const UINT64 lowest = 1ULL << (bits - 1);
    const UINT64 highest = bits == 64 ? CountMax : (1ULL << bits) - 1;
    if (DecimalDigitCount(lowest) != DigitsByDivision(lowest) ||
        DecimalDigitCount(highest) != DigitsByDivision(highest)) {
      return false;
    }
  }
  for (UINTN power = 1; power < 20; ++power) {
    const UINT64 value = PowerOfTenTable.Values[power];
    if (DecimalDigitCount(value) != power + 1 || DecimalDigitCount(value - 1) != power) {
      return false;
    }
  }
  return true;
}
static_assert(DigitCountsHold());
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

// How the converter treats a conversion character: a number (with the
// flags the conversion itself sets and drops), a string, or anything else.
enum class ConversionClass : UINT8 { Other, Number, AsciiString, WideString };

struct ConversionTraits {
  ConversionClass Class;
  UINT16 SetFlags;
  UINT16 ClearFlags;
};

struct ConversionTraitsRow {
  CHAR8 Conversion;
  ConversionTraits Traits;
};

inline constexpr ConversionTraitsRow ConversionTraitsRows[] = {
    {'d', {ConversionClass::Number, 0, 0}},
    {'u', {ConversionClass::Number, FlagUnsigned, FlagPlusPrefix}},
    {'x', {ConversionClass::Number, FlagHexadecimal, 0}},
    {'X', {ConversionClass::Number, FlagHexadecimal | FlagZeroFill, 0}},
    {'p',
     {ConversionClass::Number, FlagHexadecimal | FlagZeroFill | FlagLong,
      FlagPlusPrefix | FlagSpacePrefix}},
    {'a', {ConversionClass::AsciiString, 0, 0}},
    {'s', {ConversionClass::WideString, 0, 0}},
    {'S', {ConversionClass::WideString, 0, 0}},
};

// The rows spread over the characters from 'S' to 'x', for one indexed read.
inline constexpr UINT32 FirstTraitsCharacter = 'S';
inline constexpr UINT32 TraitsCharacterCount = 'x' - 'S' + 1;

struct ConversionTraitsIndex {
  ConversionTraits Entries[TraitsCharacterCount];
};

constexpr ConversionTraitsIndex MakeConversionTraitsIndex() {
  ConversionTraitsIndex index{};
  for (const ConversionTraitsRow& row : ConversionTraitsRows) {
    index.Entries[static_cast<UINT32>(row.Conversion) - FirstTraitsCharacter] = row.Traits;
  }
  return index;
}

inline constexpr ConversionTraitsIndex ConversionTraitsByCharacter = MakeConversionTraitsIndex();

constexpr ConversionTraits TraitsOfConversion(UINT32 conversion) {
  const UINT32 offset = conversion - FirstTraitsCharacter;
  return offset < TraitsCharacterCount ? ConversionTraitsByCharacter.Entries[offset]
                                       : ConversionTraits{ConversionClass::Other, 0, 0};
}

static_assert(TraitsOfConversion('d').Class == ConversionClass::Number);
static_assert(TraitsOfConversion('p').SetFlags == (FlagHexadecimal | FlagZeroFill | FlagLong));
static_assert(TraitsOfConversion('S').Class == ConversionClass::WideString);
static_assert(TraitsOfConversion('a').Class == ConversionClass::AsciiString);
static_assert(TraitsOfConversion('g').Class == ConversionClass::Other);
static_assert(TraitsOfConversion('%').Class == ConversionClass::Other);
static_assert(TraitsOfConversion(0x263A).Class == ConversionClass::Other);

// The prefix of a number without a minus sign, by the plus and space flags.
inline constexpr CHAR8 NumberPrefixByFlags[4] = {0, '+', ' ', '+'};
static_assert(FlagPlusPrefix == 2 && FlagSpacePrefix == 4);

// The field text of number conversion d, u, x, X or p (with its traits)
// and its slot.
inline FieldText ConvertNumber(const FormatSpecification& spec, ConversionTraits traits,
                               UINT64 slot) {
  UINTN flags = (spec.Flags | traits.SetFlags) & ~static_cast<UINTN>(traits.ClearFlags);
  const bool long64 = spec.Length == ArgumentLength::Long || (flags & FlagLong) != 0;
  FieldText field;
  field.Kind = FieldKind::Number;
  field.Text = nullptr;
  NumberText& number = field.Number;
  number.Prefix = NumberPrefixByFlags[(flags >> 1) & 3];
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

inline constexpr UINT8 NullStringText[] = "<null string>";

// A text field: kind, text, length and the least content width.
constexpr FieldText TextField(FieldKind kind, const UINT8* text, UINT64 length, UINT64 precision) {
  FieldText field{};
  field.Kind = kind;
  field.Text = text;
  field.Length = length;
  field.Precision = precision;
  return field;
}

// The text of %a (ASCII) or %s and %S (CHAR16, wide) at address: a string
// to be read up to its zero, never past the precision when one was given nor
// past 1,000,000 characters. A null address gives "<null string>".
inline FieldText ConvertString(const FormatSpecification& spec, UINT64 address, bool wide) {
  const UINT8* text = reinterpret_cast<const UINT8*>(static_cast<UINTN>(address));
  if (text == nullptr) {
    text = NullStringText;
    wide = false;
  }
  const bool precisionGiven = (spec.Flags & FlagPrecisionGiven) != 0;
  // Without a precision a string's content width is its length alone.
  const UINT64 limit = precisionGiven && spec.Precision < TextBound ? spec.Precision : TextBound;
  return TextField(wide ? FieldKind::WideString : FieldKind::AsciiString, text, limit,
                   precisionGiven ? spec.Precision : 0);
}

// Measures an AsciiString or WideString field, which becomes an AsciiText
// or WideText of the length found.
void MeasureFieldText(FieldText& field);

// The field of any conversion but a number or a string: the texts of %c,
// %g, %t, %r, of line breaks, of the format's end, and of a conversion
// character outside the table, which prints itself. Takes the conversion's
// slot from arguments when it has one; storage holds the text.
FieldText ConvertOther(const FormatSpecification& spec, ArgumentCursor& arguments,
                       FieldStorage& storage);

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
  FormatSpecification spec = FreshSpecification();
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
static_assert(SameLayout(LayOutField(FreshSpecification(), 0, 0), FieldLayout{0, 0, 0}));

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

// The same pairs as two little-endian CHAR16 in one 32-bit unit, for
// CHAR16 output.
struct WideDecimalPairs {
  UINT32 Units[100];
};

constexpr WideDecimalPairs MakeWideDecimalPairs() {
  WideDecimalPairs pairs{};
  for (UINTN value = 0; value < 100; ++value) {
    pairs.Units[value] =
        static_cast<UINT32>('0' + value / 10) | static_cast<UINT32>('0' + value % 10) << 16;
  }
  return pairs;
}

inline constexpr WideDecimalPairs WideDecimalPairTable = MakeWideDecimalPairs();
static_assert(WideDecimalPairTable.Units[47] == (static_cast<UINT32>('4') | '7' << 16));

static_assert(DecimalPairTable.Characters[0] == '0' && DecimalPairTable.Characters[1] == '0');
static_assert(DecimalPairTable.Characters[2 * 47] == '4' &&
              DecimalPairTable.Characters[2 * 47 + 1] == '7');
static_assert(DecimalPairTable.Characters[199] == '9');

// Produces the number.Length characters of number, from the last (offset
// number.Length - 1) to the first (offset 0): the digits, most significant
// first, with a comma between groups of three for the grouped style. Each
// character goes to store(offset, character), except two decimal digits
// together, which go to storePair(offset, pair): the two characters at
// DecimalPairTable.Characters + 2 * pair for offsets offset and offset + 1.
template <typename Store, typename StorePair>
constexpr void ProduceNumberDigits(const NumberText& number, Store store, StorePair storePair) {
  if (number.Length == 0) {
    return;
  }
  UINT64 magnitude = number.Magnitude;
  UINTN at = number.Length;
  switch (number.Style) {
  case NumberStyle::Hexadecimal:
    do {
      store(--at, UpperHexDigits[magnitude & 0xF]);
      magnitude >>= 4;
    } while (magnitude != 0);
    return;
  case NumberStyle::GroupedDecimal: {
    // Three digits per division, a comma before each full group; below
    // 2^32 in 32-bit arithmetic.
    while (magnitude > 0xFFFFFFFFULL) {
      const UINTN group = static_cast<UINTN>(magnitude % 1000);
      magnitude /= 1000;
      at -= 2;
      storePair(at, group % 100);
      store(--at, static_cast<CHAR8>('0' + group / 100));
      store(--at, ',');
    }
    UINT32 low = static_cast<UINT32>(magnitude);
    while (low >= 1000) {
      const UINT32 group = low % 1000;
      low /= 1000;
      at -= 2;
      storePair(at, group % 100);
      store(--at, static_cast<CHAR8>('0' + group / 100));
      store(--at, ',');
    }
    if (low >= 100) {
      at -= 2;
      storePair(at, low % 100);
      store(--at, static_cast<CHAR8>('0' + low / 100));
    } else if (low >= 10) {
      at -= 2;
      storePair(at, low);
    } else {
      store(--at, static_cast<CHAR8>('0' + low));
    }
    return;
  }
  case NumberStyle::Decimal:
    // Two digits per division; below 2^32 in 32-bit arithmetic.
    while (magnitude > 0xFFFFFFFFULL) {
      const UINTN pair = static_cast<UINTN>(magnitude % 100);
      magnitude /= 100;
      at -= 2;
      storePair(at, pair);
    }
    UINT32 low = static_cast<UINT32>(magnitude);
    while (low >= 100) {
      const UINT32 pair = low % 100;
      low /= 100;
      at -= 2;
      storePair(at, pair);
    }
    if (low >= 10) {
      at -= 2;
      storePair(at, low);
    } else {
      store(--at, static_cast<CHAR8>('0' + low));
    }
    return;
  }
}
