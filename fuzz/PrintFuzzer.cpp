// Fuzzes FormatCore: ASCII and CHAR16 formats, output widths, count-only
// mode, buffer sizes and argument slots.
//
// Input: byte 0 the caller flags (bit 0 WideOutput, bit 1 WideFormat, bit 2
// CountOnly); bytes 1-2 further flag bits for the main call, which must have
// no effect (only the bits outside the caller's three are used); bytes 3-4
// the buffer size in characters (0xFFFF means 1,000,001, 0xFFFE 1,000,000);
// byte 5 the slot count (low 4 bits); 8 bytes per slot; 2 bytes format
// length in bytes; the format; the rest is a pool of texts separated by two
// zero bytes.
//
// A slot that the format uses as a pointer (%a %s %S %g %t) points at one of
// the pool's texts, or is null; the others hold the fuzzed value. Each text
// sits in a heap block of its own, ends in a zero CHAR16 (and so also a zero
// byte), and has at least the 16 bytes of an EFI_GUID or EFI_TIME.
//
// The main call writes into a heap block of exactly size characters. Checks:
// refused calls return 0 and write nothing; a print call writes only its
// text and one terminator; the count-only result equals what a large enough
// buffer receives; a smaller buffer receives a prefix of that text; ASCII
// output is the low byte of every CHAR16 output character.

#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "print/Format.h"

namespace {

constexpr UINTN CallerBits = WideOutput | WideFormat | CountOnly;
constexpr UINT8 Canary = 0xA5;
// Counts above this are not printed in full again (memory and time).
constexpr UINT64 FullPrintLimit = 1 << 16;
constexpr UINT64 SizeLimit = 1000000;

enum class SlotKind { Integer, Pointer };

struct Format {
  std::vector<UINT8> block; // the format and its terminator
  bool wide;
  UINT32 At(std::size_t i) const {
    return wide ? static_cast<UINT32>(block[2 * i] | block[2 * i + 1] << 8) : block[i];
  }
};

// Which slots the format reads as pointers, by the engine's grammar: every *
// and every conversion that takes an argument takes the next slot.
std::vector<SlotKind> ScanSlots(const Format& format, std::size_t slotCount) {
  std::vector<SlotKind> kinds(slotCount, SlotKind::Integer);
  std::size_t slot = 0;
  auto take = [&](SlotKind kind) {
    if (slot < slotCount) {
      kinds[slot] = kind;
    }
    ++slot;
  };
  std::size_t i = 0;
  while (format.At(i) != 0) {
    if (format.At(i++) != '%') {
      continue;
    }
    for (;;) {
      UINT32 c = format.At(i);
      if (c == 0) {
        return kinds;
      }
      ++i;
      if (c == '-' || c == '+' || c == ' ' || c == ',' || c == '.' || c == 'l' || c == 'L' ||
          (c >= '0' && c <= '9')) {
        continue;
      }
      if (c == '*') {
        take(SlotKind::Integer);
        continue;
      }
      if (c == 'a' || c == 's' || c == 'S' || c == 'g' || c == 't') {
        take(SlotKind::Pointer);
      } else if (c == 'c' || c == 'd' || c == 'u' || c == 'x' || c == 'X' || c == 'p' || c == 'r') {
        take(SlotKind::Integer);
      }
      break;
    }
  }
  return kinds;
}

struct Output {
  std::unique_ptr<UINT8[]> block;
  UINT64 chars;
  UINTN charSize;
  UINT32 At(UINT64 i) const {
    return charSize == 2 ? static_cast<UINT32>(block[2 * i] | block[2 * i + 1] << 8) : block[i];
  }
};

Output NewOutput(UINT64 chars, UINTN charSize) {
  Output output{std::unique_ptr<UINT8[]>(new UINT8[chars * charSize]), chars, charSize};
  std::memset(output.block.get(), Canary, chars * charSize);
  return output;
}

bool Untouched(const Output& output, UINT64 fromChar) {
  for (UINT64 i = fromChar * output.charSize; i < output.chars * output.charSize; ++i) {
    if (output.block[i] != Canary) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qevfuzz::ByteReader reader(data, size);
  UINT8 flagByte = reader.U8();
  UINTN callerFlags = ((flagByte & 1) ? WideOutput : 0) | ((flagByte & 2) ? WideFormat : 0) |
                      ((flagByte & 4) ? CountOnly : 0);
  UINTN extraFlags = reader.U16() & ~CallerBits;
  UINT64 bufferSize = reader.U16();
  if (bufferSize == 0xFFFF) {
    bufferSize = SizeLimit + 1;
  } else if (bufferSize == 0xFFFE) {
    bufferSize = SizeLimit;
  }
  std::size_t slotCount = reader.U8() & 15;
  std::vector<UINT64> values(slotCount);
  for (UINT64& value : values) {
    value = reader.U64();
  }
  std::size_t formatBytes = reader.U16();
  std::size_t taken = 0;
  const std::uint8_t* formatData = reader.Take(formatBytes, &taken);

  Format format{{}, (callerFlags & WideFormat) != 0};
  std::size_t formatChars = format.wide ? taken / 2 : taken;
  std::size_t charBytes = format.wide ? 2 : 1;
  format.block.assign(formatData, formatData + formatChars * charBytes);
  format.block.resize((formatChars + 1) * charBytes, 0);
  // An exactly-sized copy, so that a read past the terminator is caught.
  std::unique_ptr<UINT8[]> formatBlock(new UINT8[format.block.size()]);
  std::memcpy(formatBlock.get(), format.block.data(), format.block.size());

  // Texts for the pointer slots.
  const std::uint8_t* pool = reader.Rest(&taken);
  std::vector<std::unique_ptr<CHAR16[]>> texts;
  for (std::size_t start = 0; start <= taken && texts.size() < 4;) {
    std::size_t end = start;
    while (end + 1 < taken && !(pool[end] == 0 && pool[end + 1] == 0)) {
      end += 1;
    }
    if (end + 1 >= taken) {
      end = taken;
    }
    std::size_t bytes = end - start;
    std::size_t units = ((bytes < 16 ? 16 : bytes) + 1) / 2 + 1; // ends in a zero unit
    std::unique_ptr<CHAR16[]> text(new CHAR16[units]);
    std::memset(text.get(), 0, units * sizeof(CHAR16));
    std::memcpy(text.get(), pool + start, bytes);
    texts.push_back(std::move(text));
    start = end + 2;
  }

  std::vector<SlotKind> kinds = ScanSlots(format, slotCount);
  std::vector<UINT64> slots(slotCount + 1, 0);
  for (std::size_t i = 0; i < slotCount; ++i) {
    if (kinds[i] == SlotKind::Integer) {
      slots[i] = values[i];
    } else {
      std::size_t pick = values[i] % (texts.size() + 1);
      slots[i] = pick == texts.size() ? 0 : reinterpret_cast<UINTN>(texts[pick].get());
    }
  }
  ArgumentList arguments{slots.data(), slotCount};

  qevfuzz::PoolScope poolScope;
  UINTN outputWidths = callerFlags & (WideOutput | WideFormat);
  UINTN charSize = (callerFlags & WideOutput) ? 2 : 1;
  UINT64 count = FormatCore(nullptr, 0, outputWidths | CountOnly, formatBlock.get(), arguments);

  // The main call.
  UINT64 mainChars = bufferSize <= SizeLimit ? bufferSize : 1;
  Output main = NewOutput(mainChars == 0 ? 1 : mainChars, charSize);
  void* mainBuffer = mainChars == 0 ? nullptr : main.block.get();
  UINT64 result =
      FormatCore(mainBuffer, bufferSize, callerFlags | extraFlags, formatBlock.get(), arguments);
  bool countOnly = (callerFlags & CountOnly) != 0;
  bool refused = bufferSize > SizeLimit || (!countOnly && bufferSize == 0);
  if (refused) {
    QEV_FUZZ_CHECK(result == 0);
    QEV_FUZZ_CHECK(Untouched(main, 0));
  } else if (countOnly) {
    QEV_FUZZ_CHECK(Untouched(main, 0));
    if (bufferSize != 1) { // a one-character buffer stops the count at once
      QEV_FUZZ_CHECK(result == count);
    }
  } else {
    QEV_FUZZ_CHECK(result == (count < bufferSize - 1 ? count : bufferSize - 1));
    QEV_FUZZ_CHECK(main.At(result) == 0);
    QEV_FUZZ_CHECK(Untouched(main, result + 1));
  }
  QEV_FUZZ_CHECK(FormatCore(nullptr, 0, outputWidths | CountOnly, nullptr, arguments) == 0);

  if (count < FullPrintLimit) {
    // The whole text, in both output widths.
    Output wide = NewOutput(count + 1, 2);
    Output narrow = NewOutput(count + 1, 1);
    UINTN formatFlag = callerFlags & WideFormat;
    QEV_FUZZ_CHECK(FormatCore(wide.block.get(), count + 1, formatFlag | WideOutput,
                              formatBlock.get(), arguments) == count);
    QEV_FUZZ_CHECK(FormatCore(narrow.block.get(), count + 1, formatFlag, formatBlock.get(),
                              arguments) == count);
    QEV_FUZZ_CHECK(wide.At(count) == 0 && narrow.At(count) == 0);
    for (UINT64 i = 0; i < count; ++i) {
      QEV_FUZZ_CHECK(narrow.At(i) == (wide.At(i) & 0xFF));
    }
    const Output& full = charSize == 2 ? wide : narrow;
    if (!refused && !countOnly) {
      for (UINT64 i = 0; i < result; ++i) {
        QEV_FUZZ_CHECK(main.At(i) == full.At(i));
      }
    }
  }
  return 0;
}
