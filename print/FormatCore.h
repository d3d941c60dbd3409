// The format engine's core: a printf-like format string and a list of
// argument slots turned into ASCII or CHAR16 text, or only counted.
#pragma once

#include "uefi/Uefi.h"

// Caller flag bits.
inline constexpr UINTN WideOutput = 0x0040;
inline constexpr UINTN WideFormat = 0x0100;
inline constexpr UINTN CountOnly = 0x2000;

// The arguments of one call: one 64-bit slot per argument, integers as their
// value (signed ones sign-extended), pointers as their address. A conversion
// that asks for a slot beyond Count reads 0.
struct ArgumentList {
  const UINT64* Slots;
  UINTN Count;
};

// Formats into buffer (size characters, terminator included) or, with
// CountOnly, only counts. Returns the number of characters written before the
// terminator, or with CountOnly the length of the whole text; 0 for a refused
// call. Never writes outside the buffer and never reads a text argument or the
// format beyond its terminator or 1,000,000 characters (a longer %a, %s or %S
// text is cut there). A count-only call ignores its buffer, never writes, and
// its count saturates at 2^64 - 1 rather than wrapping. A width at or above
// 2^63 (such as -1 passed for *) counts as no width.
UINT64 FormatCore(void* buffer, UINT64 size, UINTN flags, const void* format,
                  ArgumentList arguments);

// FormatCore for a format already known to be terminated within 1,000,000
// characters (a literal checked at compile time): the same results, without
// measuring the format first. Only the checked entries call it.
UINT64 FormatCoreMeasuredFormat(void* buffer, UINT64 size, UINTN flags, const void* format,
                                ArgumentList arguments);
