// The writer: where a field's characters go. A counter that writes nothing,
// or a bounded buffer of 1- or 2-byte characters that drops whatever does
// not fit. Nothing else in the engine touches the output.
#pragma once

#include "lib/memory/Unaligned.h"
#include "print/FieldText.h"

// Characters below '%' that are plain (not 0, line feed or carriage return);
// every character above '%' is plain.
inline constexpr UINT64 PlainBelowPercent =
    ((1ULL << '%') - 1) & ~((1ULL << 0) | (1ULL << '\n') | (1ULL << '\r'));

constexpr bool IsPlainCharacter(UINT32 character) {
  return character > '%' || ((PlainBelowPercent >> character) & 1) != 0;
}

static_assert(IsPlainCharacter('a') && IsPlainCharacter(' ') && IsPlainCharacter(0x263A));
static_assert(!IsPlainCharacter('%') && !IsPlainCharacter(0) && !IsPlainCharacter('\n') &&
              !IsPlainCharacter('\r'));

// Counts characters without writing them. The count saturates at 2^64 - 1.
struct CountingOutput {
  UINT64 Count;

  static constexpr bool Writes = false;
  bool Full() const { return false; }
  void Add(UINT64 characters) { Count = SaturatingAdd(Count, characters); }

  // Counts the run of plain characters at position; returns the position
  // after it.
  template <typename FormatChar>
  const FormatChar* PutPlainRun(const FormatChar* position) {
    const FormatChar* start = position;
    while (IsPlainCharacter(*position)) {
      ++position;
    }
    Add(static_cast<UINT64>(position - start));
    return position;
  }
  void PutField(const FormatSpecification&, const FieldText&, const FieldLayout& layout) {
    Add(SaturatingAdd(layout.Pad, layout.Content));
  }
};

// Stores character at position as CharSize little-endian bytes.
template <UINTN CharSize>
inline void StoreOutputChar(UINT8* position, UINT16 character) {
  if constexpr (CharSize == 1) {
    *position = static_cast<UINT8>(character);
  } else {
    WriteUnaligned16(position, character);
  }
}

// Writes character count times from position, never at or beyond end (which
// must not be below position), and returns the new position.
template <UINTN CharSize>
inline UINT8* FillOutput(UINT8* position, const UINT8* end, UINT64 count, UINT16 character) {
  const UINT64 room = static_cast<UINT64>(end - position) / CharSize;
  for (UINT64 left = count < room ? count : room; left != 0; --left) {
    StoreOutputChar<CharSize>(position, character);
    position += CharSize;
  }
  return position;
}

// A buffer of CharSize-byte characters whose last slot, End, is kept for the
// terminator. Position never passes End. The loops work on a local position:
// a byte store could otherwise alias Position itself and force it back to
// memory for every character.
template <UINTN CharSize>
struct BoundedOutput {
  UINT8* Position;
  UINT8* End;

  static constexpr bool Writes = true;
  bool Full() const { return Position == End; }
  UINT64 Room() const { return static_cast<UINT64>(End - Position) / CharSize; }

  // Writes the run of plain characters at position, as far as there is
  // room; returns the position after what was written (the rest of the run
  // is not needed once the buffer is full).
  template <typename FormatChar>
  const FormatChar* PutPlainRun(const FormatChar* position) {
    UINT8* out = Position;
    for (UINT64 room = Room(); room != 0 && IsPlainCharacter(*position); --room) {
      StoreOutputChar<CharSize>(out, static_cast<UINT16>(*position++));
      out += CharSize;
    }
    Position = out;
    return position;
  }

  // Writes a field: pad, then a number's prefix, zeros and digits or a
  // text's fill spaces and characters, then pad when left-justified.
  [[gnu::always_inline]] void PutField(const FormatSpecification& spec, const FieldText& field,
                                       const FieldLayout& layout) {
    const bool left = (spec.Flags & FlagLeftJustify) != 0;
    if (!left && layout.Pad != 0) {
      Repeat(' ', layout.Pad);
    }
    if (field.Kind == FieldKind::Number) {
      PutNumber(field.Number, layout.Fill);
    } else {
      if (layout.Fill != 0) {
        Repeat(' ', layout.Fill);
      }
      PutText(field);
    }
    if (left && layout.Pad != 0) {
      Repeat(' ', layout.Pad);
    }
  }

  // Writes an AsciiString or WideString field up to its zero, without
  // measuring it first: for a string with no width and no precision.
  void PutStringUntilZero(const FieldText& field) {
    const UINT64 room = Room();
    const UINT64 count = field.Length < room ? field.Length : room;
    Position = field.Kind == FieldKind::WideString ? CopyUntilZero<2>(Position, field.Text, count)
                                                   : CopyUntilZero<1>(Position, field.Text, count);
  }

  void Repeat(UINT16 character, UINT64 count) {
    Position = FillOutput<CharSize>(Position, End, count, character);
  }

private:
  void Put(UINT16 character) {
    if (Position != End) {
      StoreOutputChar<CharSize>(Position, character);
      Position += CharSize;
    }
  }

  [[gnu::always_inline]] void PutNumber(const NumberText& number, UINT64 zeros) {
    if (number.Prefix != 0) {
      Put(static_cast<UINT8>(number.Prefix));
    }
    if (zeros != 0) {
      Repeat('0', zeros);
    }
    if (Room() >= number.Length) {
      // The usual case: the digits go straight into the buffer.
      UINT8* const out = Position;
      ProduceNumberDigits(
          number,
          [out](UINTN offset, CHAR8 character) {
            StoreOutputChar<CharSize>(out + offset * CharSize, static_cast<UINT8>(character));
          },
          [out](UINTN offset, UINTN pair) { StoreDigitPair(out + offset * CharSize, pair); });
      Position = out + number.Length * CharSize;
    } else {
      UINT8 digits[NumberText::Capacity];
      ProduceNumberDigits(
          number,
          [&digits](UINTN offset, CHAR8 character) {
            digits[offset] = static_cast<UINT8>(character);
          },
          [&digits](UINTN offset, UINTN pair) {
            digits[offset] = static_cast<UINT8>(DecimalPairTable.Characters[2 * pair]);
            digits[offset + 1] = static_cast<UINT8>(DecimalPairTable.Characters[2 * pair + 1]);
          });
      PutCharacters<1>(digits, number.Length);
    }
  }

  // Two decimal digits in one store: two bytes, or two CHAR16.
  static void StoreDigitPair(UINT8* out, UINTN pair) {
    if constexpr (CharSize == 1) {
      WriteUnaligned16(out, ReadUnaligned16(DecimalPairTable.Characters + 2 * pair));
    } else {
      WriteUnaligned32(out, WideDecimalPairTable.Units[pair]);
    }
  }

  void PutText(const FieldText& field) {
    if (field.Kind == FieldKind::WideText) {
      PutCharacters<2>(field.Text, field.Length);
    } else {
      PutCharacters<1>(field.Text, field.Length);
    }
  }

  // Copies up to count characters of TextSize bytes (CHAR16 read unaligned),
  // each as its unsigned value.
  template <UINTN TextSize>
  void PutCharacters(const UINT8* text, UINT64 count) {
    UINT8* out = Position;
    const UINT64 room = Room();
    for (UINT64 left = count < room ? count : room; left != 0; --left) {
      StoreOutputChar<CharSize>(out, ReadTextChar<TextSize>(text));
      text += TextSize;
      out += CharSize;
    }
    Position = out;
  }

  template <UINTN TextSize>
  static UINT16 ReadTextChar(const UINT8* at) {
    if constexpr (TextSize == 1) {
      return *at;
    } else {
      return ReadUnaligned16(at);
    }
  }

  // Copies at most count characters of TextSize bytes from text to out,
  // stopping before a zero character. Eight characters per round, each read
  // only after the one before it proved not to be the terminator.
  template <UINTN TextSize>
  static UINT8* CopyUntilZero(UINT8* out, const UINT8* text, UINT64 count) {
    for (; count >= 8; count -= 8, text += 8 * TextSize, out += 8 * CharSize) {
      for (UINTN index = 0; index < 8; ++index) {
        const UINT16 character = ReadTextChar<TextSize>(text + index * TextSize);
        if (character == 0) {
          return out + index * CharSize;
        }
        StoreOutputChar<CharSize>(out + index * CharSize, character);
      }
    }
    for (; count != 0; --count, text += TextSize, out += CharSize) {
      const UINT16 character = ReadTextChar<TextSize>(text);
      if (character == 0) {
        break;
      }
      StoreOutputChar<CharSize>(out, character);
    }
    return out;
  }
};
