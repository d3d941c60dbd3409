// The format engine: a printf-like format string and a list of argument
// slots turned into ASCII or CHAR16 text, or only counted.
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

// Writes character count times at position while position is before end,
// each as characterSize (1 or 2) little-endian bytes. Returns the new
// position. A count of 0 or less writes nothing.
UINT8* RepeatOutputChar(UINT8* position, const UINT8* end, INT64 count, UINT16 character,
                        UINTN characterSize);

// 0 for null; the length of the ASCII text when at most 1,000,000;
// otherwise 1,000,001. Reads at most 1,000,001 characters.
UINTN AsciiTextLength(const CHAR8* text);

// Widening of each argument into its slot.
constexpr UINT64 ToFormatSlot(bool value) {
  return value ? 1 : 0;
}
constexpr UINT64 ToFormatSlot(char value) {
  return static_cast<UINT64>(static_cast<INT64>(value));
}
constexpr UINT64 ToFormatSlot(signed char value) {
  return static_cast<UINT64>(static_cast<INT64>(value));
}
constexpr UINT64 ToFormatSlot(short value) {
  return static_cast<UINT64>(static_cast<INT64>(value));
}
constexpr UINT64 ToFormatSlot(int value) {
  return static_cast<UINT64>(static_cast<INT64>(value));
}
constexpr UINT64 ToFormatSlot(long value) {
  return static_cast<UINT64>(static_cast<INT64>(value));
}
constexpr UINT64 ToFormatSlot(long long value) {
  return static_cast<UINT64>(value);
}
constexpr UINT64 ToFormatSlot(unsigned char value) {
  return value;
}
constexpr UINT64 ToFormatSlot(unsigned short value) {
  return value;
}
constexpr UINT64 ToFormatSlot(char16_t value) {
  return value;
}
constexpr UINT64 ToFormatSlot(unsigned int value) {
  return value;
}
constexpr UINT64 ToFormatSlot(unsigned long value) {
  return value;
}
constexpr UINT64 ToFormatSlot(unsigned long long value) {
  return value;
}
constexpr UINT64 ToFormatSlot(decltype(nullptr)) {
  return 0;
}
template <typename T>
UINT64 ToFormatSlot(const T* pointer) {
  return reinterpret_cast<UINTN>(pointer);
}
template <typename T>
requires __is_enum(T) constexpr UINT64 ToFormatSlot(T value) {
  return ToFormatSlot(static_cast<__underlying_type(T)>(value));
}

// Calls fn(ArgumentList) with the arguments widened into slots that live
// for the duration of the call.
template <typename Fn, typename... Args>
UINT64 WithArgumentSlots(Fn fn, Args... args) {
  const UINT64 slots[sizeof...(Args) + 1] = {ToFormatSlot(args)..., 0};
  return fn(ArgumentList{slots, sizeof...(Args)});
}

// FormatCore with the arguments given directly, for a format that is not a
// literal (a fuzzer's input, a test of the engine): nothing about the
// arguments is checked.
template <typename... Args>
UINT64 FormatUnchecked(void* buffer, UINT64 size, UINTN flags, const void* format, Args... args) {
  return WithArgumentSlots(
      [&](ArgumentList list) { return FormatCore(buffer, size, flags, format, list); }, args...);
}

// FormatCore with the arguments given directly.
template <typename... Args>
UINT64 FormatWithFlags(void* buffer, UINT64 size, UINTN flags, const void* format, Args... args) {
  return FormatUnchecked(buffer, size, flags, format, args...);
}

// CHAR16 format into a CHAR16 buffer of sizeInBytes bytes.
template <typename... Args>
UINT64 FormatToWideBuffer(CHAR16* buffer, UINT64 sizeInBytes, const CHAR16* format, Args... args) {
  return FormatWithFlags(buffer, sizeInBytes / 2, WideOutput | WideFormat, format, args...);
}
