/*
 * Turns an argument slot into the magnitude, digit count, prefix and style that the digit writer
 * needs, without producing any digits. The conversion character first adjusts the flags, which
 * then decide how much of the slot is read and whether a sign applies. The length must be exact,
 * since digits are written backwards from the field's end.
 */
#include "print/FormatField.h"

namespace {

// 10^0 to 10^19.
struct PowersOfTen {
  UINT64 Values[20];
};

constexpr PowersOfTen MakePowersOfTen() {
  PowersOfTen powers{};
  UINT64 value = 1;
  for (UINTN index = 0; index < 20; ++index) {
    powers.Values[index] = value;
    // The last multiplication, after 10^19 is stored, wraps; that is harmless because the value is
    // unsigned and not read again.
    value *= 10;
  }
  return powers;
}

constexpr PowersOfTen PowerOfTenTable = MakePowersOfTen();

// The number of digits of magnitude (not 0) in the radix, without producing
// them: floor(bits * log10(2)) via 1233 / 4096, corrected by one comparison.
UINTN DigitCount(UINT64 magnitude, bool hexadecimal) {
  const UINTN bits = 64 - static_cast<UINTN>(__builtin_clzll(magnitude));
  if (hexadecimal) {
    return (bits + 3) / 4;
  }
  // For 999 and 1000, both 10 bits long, the estimate is 12330 >> 12 = 3; comparing with 10^3
  // gives 3 and 4 digits.
  const UINTN estimate = (bits * 1233) >> 12;
  return estimate + (magnitude >= PowerOfTenTable.Values[estimate] ? 1 : 0);
}

} // namespace

void BuildNumberText(UINT32 conversion, UINT64 slot, FieldSpec& spec, NumberText& number) {
  UINTN flags = spec.Flags | FlagNumber;
  switch (conversion) {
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
    flags =
        (flags | FlagHexadecimal | FlagZeroFill | FlagLong) & ~(FlagPlusPrefix | FlagSpacePrefix);
    break;
  default: // 'd'
    break;
  }
  const bool long64 = (flags & FlagLong) != 0;
  number.Prefix = (flags & FlagPlusPrefix) != 0 ? '+' : (flags & FlagSpacePrefix) != 0 ? ' ' : 0;

  // 32-bit arguments are sign-extended for d and taken as their low 32 bits
  // for u, x, X.
  UINT64 magnitude = long64 ? slot : static_cast<UINT32>(slot);
  bool grouped = false;
  if ((flags & FlagHexadecimal) == 0) {
    if ((flags & FlagCommaGroups) != 0) {
      flags &= ~FlagZeroFill;
      // Precision 1 discards a given precision, so a grouped zero still prints as 0.
      spec.Precision = 1;
      grouped = true;
    }
    if ((flags & FlagUnsigned) == 0) {
      const INT64 value =
          long64 ? static_cast<INT64>(slot) : static_cast<INT64>(static_cast<INT32>(slot));
      if (value < 0) {
        number.Prefix = '-';
        // Unsigned subtraction also handles the lowest INT64, giving 2^63.
        magnitude = 0 - static_cast<UINT64>(value);
      } else {
        magnitude = static_cast<UINT64>(value);
      }
    }
  }

  number.Magnitude = magnitude;
  number.Style = (flags & FlagHexadecimal) != 0 ? NumberStyle::Hexadecimal
                 : grouped                      ? NumberStyle::GroupedDecimal
                                                : NumberStyle::Decimal;
  // Zero must stay out of DigitCount, as __builtin_clzll is undefined for it.
  if (magnitude == 0) {
    number.Length = spec.Precision == 0 ? 0 : 1;
  } else {
    const UINTN digits = DigitCount(magnitude, (flags & FlagHexadecimal) != 0);
    // Seven digits, as in 1,234,567, take 6 / 3 = 2 commas.
    number.Length = digits + (grouped ? (digits - 1) / 3 : 0);
  }

  if (number.Prefix != 0) {
    spec.Precision = SaturatingAdd(spec.Precision, 1);
  }
  // The width already includes the prefix, so this replaces the precision after the increment
  // above: -42 with %05d gets content width 5 and prints -0042.
  if ((flags & (FlagWidthGiven | FlagZeroFill | FlagLeftJustify | FlagPrecisionGiven)) ==
      (FlagWidthGiven | FlagZeroFill)) {
    spec.Precision = spec.Width;
  }
  spec.Flags = flags;
}
