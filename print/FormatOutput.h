// Where a field's characters go: a counter that writes nothing, or a bounded
// buffer of 1- or 2-byte characters that drops whatever does not fit.
#pragma once

#include "lib/memory/Unaligned.h"
#include "print/FormatSpecification.h"

// Counts characters without writing them. The count saturates at 2^64 - 1.
struct CountingOutput {
  UINT64 Count;

  static constexpr bool Writes = false;
  bool Full() const { return false; }
  void Add(UINT64 characters) { Count = SaturatingAdd(Count, characters); }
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
// terminator. Position never passes End.
template <UINTN CharSize>
struct BoundedOutput {
  UINT8* Position;
  UINT8* End;

  static constexpr bool Writes = true;
  static constexpr UINTN CharacterSize = CharSize;
  bool Full() const { return Position == End; }
  UINT64 Room() const { return static_cast<UINT64>(End - Position) / CharSize; }

  void Repeat(UINT16 character, UINT64 count) {
    Position = FillOutput<CharSize>(Position, End, count, character);
  }
  void Put(UINT16 character) {
    if (Position != End) {
      StoreOutputChar<CharSize>(Position, character);
      Position += CharSize;
    }
  }
  // Copies up to count bytes of ASCII text, each as its unsigned value.
  // The loops work on a local position: a byte store could otherwise alias
  // Position itself and force it back to memory for every character.
  void PutAscii(const UINT8* text, UINT64 count) {
    UINT8* out = Position;
    const UINT64 room = Room();
    for (UINT64 left = count < room ? count : room; left != 0; --left) {
      StoreOutputChar<CharSize>(out, *text++);
      out += CharSize;
    }
    Position = out;
  }
  // Copies ASCII text up to its terminator, at most limit bytes.
  void PutAsciiUntilZero(const UINT8* text, UINT64 limit) {
    Position = CopyUntilZero<1>(Position, text, limit < Room() ? limit : Room());
  }
  // Copies CHAR16 text (read unaligned) up to its terminator, at most limit
  // units.
  void PutWideUntilZero(const UINT8* text, UINT64 limit) {
    Position = CopyUntilZero<2>(Position, text, limit < Room() ? limit : Room());
  }

  // Copies at most count characters of TextSize bytes from text to out,
  // stopping before a zero character. Four characters per round, each read
  // only after the one before it proved not to be the terminator.
  template <UINTN TextSize>
  static UINT8* CopyUntilZero(UINT8* out, const UINT8* text, UINT64 count) {
    auto read = [](const UINT8* at) -> UINT16 {
      if constexpr (TextSize == 1) {
        return *at;
      } else {
        return ReadUnaligned16(at);
      }
    };
    for (; count >= 4; count -= 4, text += 4 * TextSize, out += 4 * CharSize) {
      const UINT16 first = read(text);
      if (first == 0) {
        return out;
      }
      StoreOutputChar<CharSize>(out, first);
      const UINT16 second = read(text + TextSize);
      if (second == 0) {
        return out + CharSize;
      }
      StoreOutputChar<CharSize>(out + CharSize, second);
      const UINT16 third = read(text + 2 * TextSize);
      if (third == 0) {
        return out + 2 * CharSize;
      }
      StoreOutputChar<CharSize>(out + 2 * CharSize, third);
      const UINT16 fourth = read(text + 3 * TextSize);
      if (fourth == 0) {
        return out + 3 * CharSize;
      }
      StoreOutputChar<CharSize>(out + 3 * CharSize, fourth);
    }
    for (; count != 0; --count, text += TextSize, out += CharSize) {
      const UINT16 character = read(text);
      if (character == 0) {
        break;
      }
      StoreOutputChar<CharSize>(out, character);
    }
    return out;
  }
  // Copies up to count CHAR16 units, read unaligned.
  void PutWide(const UINT8* text, UINT64 count) {
    UINT8* out = Position;
    const UINT64 room = Room();
    for (UINT64 left = count < room ? count : room; left != 0; --left) {
      StoreOutputChar<CharSize>(out, ReadUnaligned16(text));
      text += 2;
      out += CharSize;
    }
    Position = out;
  }
};
