// Running FormatCore into a buffer fenced by guard bytes, in each of the
// four combinations of ASCII and CHAR16 format and output.
#pragma once

#include <string>
#include <vector>

#include "print/Format.h"

namespace formattest {

struct Mode {
  UINTN flags;
  const char* name;
};

inline constexpr Mode Modes[] = {
    {WideFormat | WideOutput, "CHAR16 format, CHAR16 output"},
    {WideFormat, "CHAR16 format, ASCII output"},
    {WideOutput, "ASCII format, CHAR16 output"},
    {0, "ASCII format, ASCII output"},
};

struct Printed {
  std::u16string text; // the characters before the terminator
  UINT64 result;
  bool terminated;    // a zero character right after the text
  bool outsideIntact; // nothing written before the buffer, past the terminator or past size
};

// Prints format (bytes; widened to CHAR16 for WideFormat) with the slots
// into a buffer of size characters.
Printed Print(UINTN flags, const std::string& format, const std::vector<UINT64>& slots,
              UINT64 size = 512);

// The count-only result for the same call.
UINT64 Count(UINTN flags, const std::string& format, const std::vector<UINT64>& slots);

std::u16string Widen(const std::string& text);

template <typename T>
UINT64 Slot(const T* pointer) {
  return reinterpret_cast<UINTN>(pointer);
}

} // namespace formattest
