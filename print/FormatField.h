// Producing one field: the text of a number or of a string, laid out with
// its width and precision and sent to an output.
#pragma once

#include "lib/text/TextLength.h"
#include "print/FormatOutput.h"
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

  UINT64 FieldLength() const { return Length + (Prefix != 0 ? 1 : 0); }
};

// Applies the flags of number conversion d, u, x, X or p to spec and
// measures the number in the argument slot. Afterwards spec.Precision is the
// field's minimum content width (zero fill and prefix included).
void BuildNumberText(UINT32 conversion, UINT64 slot, FieldSpec& spec, NumberText& number);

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

// Writes the number.Length characters of number backwards so that they end
// at end, as CharSize-byte characters: the digits, least significant last,
// with a comma between groups of three for the grouped style.
template <UINTN CharSize>
void WriteNumberDigits(UINT8* end, const NumberText& number) {
  if (number.Length == 0) {
    return;
  }
  UINT64 magnitude = number.Magnitude;
  switch (number.Style) {
  case NumberStyle::Hexadecimal:
    do {
      end -= CharSize;
      StoreOutputChar<CharSize>(end, static_cast<UINT8>(DigitCharacters[magnitude & 0xF]));
      magnitude >>= 4;
    } while (magnitude != 0);
    return;
  case NumberStyle::GroupedDecimal: {
    UINTN written = 0;
    do {
      if (written != 0 && written % 3 == 0) {
        end -= CharSize;
        StoreOutputChar<CharSize>(end, ',');
      }
      end -= CharSize;
      StoreOutputChar<CharSize>(end, static_cast<UINT8>('0' + magnitude % 10));
      magnitude /= 10;
      ++written;
    } while (magnitude != 0);
    return;
  }
  case NumberStyle::Decimal:
    while (magnitude >= 100) {
      const UINT64 pair = magnitude % 100;
      magnitude /= 100;
      end -= 2 * CharSize;
      StoreOutputChar<CharSize>(end, static_cast<UINT8>(DecimalPairTable.Characters[2 * pair]));
      StoreOutputChar<CharSize>(end + CharSize,
                                static_cast<UINT8>(DecimalPairTable.Characters[2 * pair + 1]));
    }
    if (magnitude >= 10) {
      end -= 2 * CharSize;
      StoreOutputChar<CharSize>(end,
                                static_cast<UINT8>(DecimalPairTable.Characters[2 * magnitude]));
      StoreOutputChar<CharSize>(end + CharSize,
                                static_cast<UINT8>(DecimalPairTable.Characters[2 * magnitude + 1]));
    } else {
      StoreOutputChar<CharSize>(end - CharSize, static_cast<UINT8>('0' + magnitude));
    }
    return;
  }
}

// Length of an ASCII text, reading at most limit bytes.
UINT64 AsciiLengthWithin(const UINT8* text, UINT64 limit);
// Length of a CHAR16 text read unaligned, reading at most limit units.
UINT64 WideLengthWithin(const UINT8* text, UINT64 limit);

// Spaces or zeros around a text of length characters: pad with spaces to the
// width, fill up to the content width of max(precision, length).
struct FieldLayout {
  UINT64 Pad;
  UINT64 Fill;
  UINT64 Content;
};

constexpr FieldLayout LayOutField(const FieldSpec& spec, UINT64 precision, UINT64 length) {
  const UINT64 content = precision > length ? precision : length;
  const UINT64 pad =
      (spec.Flags & FlagWidthGiven) != 0 && spec.Width > content ? spec.Width - content : 0;
  return FieldLayout{pad, content - length, content};
}

// Writes a number field: pad, prefix, zeros, digits, pad.
template <typename Output>
void WriteNumberField(Output& output, const FieldSpec& spec, const NumberText& number,
                      const FieldLayout& layout) {
  const bool left = (spec.Flags & FlagLeftJustify) != 0;
  if (!left && layout.Pad != 0) {
    output.Repeat(' ', layout.Pad);
  }
  if (number.Prefix != 0) {
    output.Put(static_cast<UINT8>(number.Prefix));
  }
  if (layout.Fill != 0) {
    output.Repeat('0', layout.Fill);
  }
  constexpr UINTN CharSize = Output::CharacterSize;
  if (output.Room() >= number.Length) {
    // The usual case: the digits go straight into the buffer.
    output.Position += number.Length * CharSize;
    WriteNumberDigits<CharSize>(output.Position, number);
  } else {
    UINT8 digits[NumberText::Capacity];
    WriteNumberDigits<1>(digits + NumberText::Capacity, number);
    output.PutAscii(digits + NumberText::Capacity - number.Length, number.Length);
  }
  if (left && layout.Pad != 0) {
    output.Repeat(' ', layout.Pad);
  }
}

// Writes a text field: pad, fill spaces, the first length characters of text
// (ASCII bytes, or CHAR16 units when wide), pad. Kept out of line (one copy
// per output kind) so that the element loops, of which there is one per
// format and output kind, stay small.
template <typename Output>
[[gnu::noinline]] void WriteTextField(Output& output, const FieldSpec& spec, const UINT8* text,
                                      UINT64 length, bool wide, const FieldLayout& layout) {
  const bool left = (spec.Flags & FlagLeftJustify) != 0;
  if (!left && layout.Pad != 0) {
    output.Repeat(' ', layout.Pad);
  }
  if (layout.Fill != 0) {
    output.Repeat(' ', layout.Fill);
  }
  if (wide) {
    output.PutWide(text, length);
  } else {
    output.PutAscii(text, length);
  }
  if (left && layout.Pad != 0) {
    output.Repeat(' ', layout.Pad);
  }
}

// A number field: counted, or written.
template <typename Output>
void EmitNumberField(Output& output, const FieldSpec& spec, const NumberText& number) {
  const FieldLayout layout = LayOutField(spec, spec.Precision, number.FieldLength());
  if constexpr (!Output::Writes) {
    output.Add(SaturatingAdd(layout.Pad, layout.Content));
  } else {
    WriteNumberField(output, spec, number, layout);
  }
}

// A text field of length characters of text laid out with precision:
// counted, or written.
template <typename Output>
void EmitTextField(Output& output, const FieldSpec& spec, UINT64 precision, const UINT8* text,
                   UINT64 length, bool wide) {
  const FieldLayout layout = LayOutField(spec, precision, length);
  if constexpr (!Output::Writes) {
    output.Add(SaturatingAdd(layout.Pad, layout.Content));
  } else {
    WriteTextField(output, spec, text, length, wide, layout);
  }
}

// The length of a text argument: up to its terminator, never more than the
// precision when one was given, nor more than TextBound characters.
inline UINT64 TextLimit(const FieldSpec& spec) {
  return (spec.Flags & FlagPrecisionGiven) != 0 && spec.Precision < TextBound ? spec.Precision
                                                                              : TextBound;
}
