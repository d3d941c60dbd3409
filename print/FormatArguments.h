// The arguments of the variadic entries: each one widened into a 64-bit
// slot, and, for a literal format, checked at compile time against what
// each conversion of the format reads.
#pragma once

#include "lib/text/TextLength.h"
#include "print/FormatSpecification.h"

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

// What an argument is, as far as a conversion cares: one bit each.
enum class FormatArgumentKind : UINT8 {
  Integer = 0x01,      // integers, characters, enums, bool
  Null = 0x02,         // nullptr
  AsciiPointer = 0x04, // CHAR8 text
  BytePointer = 0x08,  // UINT8 bytes: an ASCII text, or a GUID or time in place
  WidePointer = 0x10,  // CHAR16 text
  GuidPointer = 0x20,
  TimePointer = 0x40,
  OtherPointer = 0x80, // void and anything else
};

template <typename T>
struct FormatPointeeKind {
  static constexpr FormatArgumentKind Kind = FormatArgumentKind::OtherPointer;
};
template <typename T>
struct FormatPointeeKind<const T> : FormatPointeeKind<T> {};
template <>
struct FormatPointeeKind<CHAR8> {
  static constexpr FormatArgumentKind Kind = FormatArgumentKind::AsciiPointer;
};
template <>
struct FormatPointeeKind<UINT8> {
  static constexpr FormatArgumentKind Kind = FormatArgumentKind::BytePointer;
};
template <>
struct FormatPointeeKind<CHAR16> {
  static constexpr FormatArgumentKind Kind = FormatArgumentKind::WidePointer;
};
template <>
struct FormatPointeeKind<EFI_GUID> {
  static constexpr FormatArgumentKind Kind = FormatArgumentKind::GuidPointer;
};
template <>
struct FormatPointeeKind<EFI_TIME> {
  static constexpr FormatArgumentKind Kind = FormatArgumentKind::TimePointer;
};

// Everything that is not a pointer widens as an integer (ToFormatSlot
// refuses the rest).
template <typename T>
struct FormatArgumentKindOf {
  static constexpr FormatArgumentKind Kind = FormatArgumentKind::Integer;
};
template <typename T>
struct FormatArgumentKindOf<T*> {
  static constexpr FormatArgumentKind Kind = FormatPointeeKind<T>::Kind;
};
template <>
struct FormatArgumentKindOf<decltype(nullptr)> {
  static constexpr FormatArgumentKind Kind = FormatArgumentKind::Null;
};

constexpr UINT32 FormatKindBits(FormatArgumentKind kind) {
  return static_cast<UINT32>(kind);
}

inline constexpr UINT32 FormatAnyPointer = FormatKindBits(FormatArgumentKind::Null) |
                                           FormatKindBits(FormatArgumentKind::AsciiPointer) |
                                           FormatKindBits(FormatArgumentKind::BytePointer) |
                                           FormatKindBits(FormatArgumentKind::WidePointer) |
                                           FormatKindBits(FormatArgumentKind::GuidPointer) |
                                           FormatKindBits(FormatArgumentKind::TimePointer) |
                                           FormatKindBits(FormatArgumentKind::OtherPointer);

// The argument kinds a conversion accepts, or 0 for a conversion that takes
// no argument.
struct ConversionArgument {
  CHAR8 Conversion;
  UINT32 Accepted;
};

inline constexpr UINT32 FormatIntegerArgument = FormatKindBits(FormatArgumentKind::Integer);
inline constexpr UINT32 FormatInPlaceArgument = FormatKindBits(FormatArgumentKind::Null) |
                                                FormatKindBits(FormatArgumentKind::BytePointer) |
                                                FormatKindBits(FormatArgumentKind::OtherPointer);

inline constexpr ConversionArgument ConversionArgumentTable[] = {
    {'a', FormatKindBits(FormatArgumentKind::Null) |
              FormatKindBits(FormatArgumentKind::AsciiPointer) |
              FormatKindBits(FormatArgumentKind::BytePointer)},
    {'s',
     FormatKindBits(FormatArgumentKind::Null) | FormatKindBits(FormatArgumentKind::WidePointer)},
    {'S',
     FormatKindBits(FormatArgumentKind::Null) | FormatKindBits(FormatArgumentKind::WidePointer)},
    {'c', FormatIntegerArgument},
    {'d', FormatIntegerArgument},
    {'u', FormatIntegerArgument},
    {'x', FormatIntegerArgument},
    {'X', FormatIntegerArgument},
    {'r', FormatIntegerArgument},
    {'p', FormatIntegerArgument | FormatAnyPointer},
    {'g', FormatInPlaceArgument | FormatKindBits(FormatArgumentKind::GuidPointer)},
    {'t', FormatInPlaceArgument | FormatKindBits(FormatArgumentKind::TimePointer)},
};

constexpr UINT32 AcceptedArgumentKinds(UINT32 conversion) {
  for (const ConversionArgument& row : ConversionArgumentTable) {
    if (static_cast<UINT32>(row.Conversion) == conversion) {
      return row.Accepted;
    }
  }
  return 0;
}

// The outcome of checking a format against the kinds of its arguments.
enum class FormatCheck : UINT8 {
  Matches,
  WrongArgumentKind, // a conversion (or *) gets an argument it cannot read
  MissingArgument,   // the format reads more arguments than are passed
  ExtraArgument,     // arguments are passed that no conversion reads
  TooLong,           // longer than 1,000,000 characters
};

// Hands the argument kinds to the parser in order, noting the first one
// that a * or a conversion cannot read.
struct FormatArgumentKindCursor {
  const FormatArgumentKind* Kinds;
  UINTN Count;
  UINTN Next;
  FormatCheck Result;

  constexpr void Expect(UINT32 accepted) {
    if (Next >= Count) {
      Fail(FormatCheck::MissingArgument);
    } else if ((FormatKindBits(Kinds[Next++]) & accepted) == 0) {
      Fail(FormatCheck::WrongArgumentKind);
    }
  }
  // A * reads an integer.
  constexpr UINT64 Take() {
    Expect(FormatIntegerArgument);
    return 0;
  }
  constexpr void Fail(FormatCheck result) {
    if (Result == FormatCheck::Matches) {
      Result = result;
    }
  }
};

// Walks format as the engine does and checks each argument it would read
// against kinds[0 .. count). The format must be terminated.
template <typename FormatChar>
constexpr FormatCheck CheckFormatArguments(const FormatChar* format,
                                           const FormatArgumentKind* kinds, UINTN count) {
  FormatArgumentKindCursor cursor{kinds, count, 0, FormatCheck::Matches};
  const FormatChar* position = format;
  while (*position != 0) {
    if (position - format > static_cast<INT64>(TextBound)) {
      return FormatCheck::TooLong;
    }
    if (*position != '%') {
      ++position;
      continue;
    }
    FormatSpecification spec = FreshSpecification();
    position = ParseSpecification(position + 1, spec, cursor);
    const UINT32 accepted = AcceptedArgumentKinds(spec.Conversion);
    if (accepted != 0) {
      cursor.Expect(accepted);
    }
  }
  if (position - format > static_cast<INT64>(TextBound)) {
    return FormatCheck::TooLong;
  }
  if (cursor.Result == FormatCheck::Matches && cursor.Next != count) {
    return FormatCheck::ExtraArgument;
  }
  return cursor.Result;
}

// Never defined: reaching one of these in the consteval constructor below
// makes it no constant expression, so the build stops at the call whose
// format and arguments disagree, naming what is wrong.
void FormatConversionGetsAnArgumentOfTheWrongKind();
void FormatReadsMoreArgumentsThanArePassed();
void FormatIsPassedArgumentsItNeverReads();
void FormatIsLongerThanTheEngineAccepts();

template <typename T>
struct FormatIdentity {
  using Type = T;
};

// A literal format whose conversions were checked, at compile time, against
// the kinds of the arguments Args that go with it. Built only from a string
// literal (or another constant array), so a mismatch stops the build; a
// format known only at run time goes through the unchecked entries.
template <typename FormatChar, typename... Args>
struct CheckedFormat {
  const FormatChar* Text;

  template <UINTN Size>
  consteval CheckedFormat(const FormatChar (&text)[Size]) : Text(text) {
    const FormatArgumentKind kinds[sizeof...(Args) + 1] = {FormatArgumentKindOf<Args>::Kind...,
                                                           FormatArgumentKind::Integer};
    switch (CheckFormatArguments(text, kinds, sizeof...(Args))) {
    case FormatCheck::Matches:
      break;
    case FormatCheck::WrongArgumentKind:
      FormatConversionGetsAnArgumentOfTheWrongKind();
      break;
    case FormatCheck::MissingArgument:
      FormatReadsMoreArgumentsThanArePassed();
      break;
    case FormatCheck::ExtraArgument:
      FormatIsPassedArgumentsItNeverReads();
      break;
    case FormatCheck::TooLong:
      FormatIsLongerThanTheEngineAccepts();
      break;
    }
  }
};

// The parameter types of the checked entries: Args comes from the
// arguments that follow, never from the format.
template <typename... Args>
using AsciiCheckedFormat = CheckedFormat<CHAR8, typename FormatIdentity<Args>::Type...>;
template <typename... Args>
using WideCheckedFormat = CheckedFormat<CHAR16, typename FormatIdentity<Args>::Type...>;
