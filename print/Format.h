// The format engine's entries: FormatCore (print/FormatCore.h) with the
// arguments given directly. A literal format is checked at compile time
// against the arguments passed with it; FormatUnchecked takes any format.
#pragma once

#include "print/BoundedTextLength.h"
#include "print/FormatArguments.h"
#include "print/FormatCore.h"
#include "uefi/Uefi.h"

// Writes character count times at position while position is before end,
// each as characterSize (1 or 2) little-endian bytes. Returns the new
// position. A count of 0 or less writes nothing.
UINT8* RepeatOutputChar(UINT8* position, const UINT8* end, INT64 count, UINT16 character,
                        UINTN characterSize);

// FormatCore with the arguments given directly, for a format that is not a
// literal (a fuzzer's input, a test of the engine): nothing about the
// arguments is checked.
template <typename... Args>
UINT64 FormatUnchecked(void* buffer, UINT64 size, UINTN flags, const void* format, Args... args) {
  return WithArgumentSlots(
      [&](ArgumentList list) { return FormatCore(buffer, size, flags, format, list); }, args...);
}

// A checked literal is terminated within the bound, so the engine need not
// measure it, unless the flags read it as the other character size.
template <typename FormatChar, typename... Args>
UINT64 FormatChecked(void* buffer, UINT64 size, UINTN flags, const FormatChar* format,
                     Args... args) {
  constexpr bool wideLiteral = sizeof(FormatChar) == 2;
  const bool readWide = (flags & WideFormat) != 0;
  return WithArgumentSlots(
      [&](ArgumentList list) {
        return readWide == wideLiteral ? FormatCoreMeasuredFormat(buffer, size, flags, format, list)
                                       : FormatCore(buffer, size, flags, format, list);
      },
      args...);
}

// FormatCore with the arguments given directly: an ASCII or a CHAR16 literal
// format, checked at compile time against the arguments.
template <typename... Args>
UINT64 FormatWithFlags(void* buffer, UINT64 size, UINTN flags, AsciiCheckedFormat<Args...> format,
                       Args... args) {
  return FormatChecked(buffer, size, flags, format.Text, args...);
}
template <typename... Args>
UINT64 FormatWithFlags(void* buffer, UINT64 size, UINTN flags, WideCheckedFormat<Args...> format,
                       Args... args) {
  return FormatChecked(buffer, size, flags, format.Text, args...);
}

// CHAR16 literal format into a CHAR16 buffer of sizeInBytes bytes.
template <typename... Args>
UINT64 FormatToWideBuffer(CHAR16* buffer, UINT64 sizeInBytes, WideCheckedFormat<Args...> format,
                          Args... args) {
  return FormatChecked(buffer, sizeInBytes / 2, WideOutput | WideFormat, format.Text, args...);
}
