// The compile-time argument check, run as ordinary constant expressions:
// each kind of mistake it must stop, and the argument kinds it must accept.
#include <gtest/gtest.h>

#include "print/Format.h"

namespace {

template <typename... Args, typename FormatChar, UINTN Size>
constexpr FormatCheck Check(const FormatChar (&format)[Size]) {
  const FormatArgumentKind kinds[sizeof...(Args) + 1] = {FormatArgumentKindOf<Args>::Kind...,
                                                         FormatArgumentKind::Integer};
  return CheckFormatArguments(format, kinds, sizeof...(Args));
}

enum class Colour : UINT8 { Red };

// Formats from the tree, ASCII and CHAR16.
static_assert(Check<UINT32, UINT32>("Pci(0x%x,0x%x)") == FormatCheck::Matches);
static_assert(Check<const EFI_GUID*>(u"VenHw(%g)") == FormatCheck::Matches);
static_assert(Check<const UINT8*>(u"%g") == FormatCheck::Matches);
static_assert(Check<char16_t, char16_t, char16_t, UINT32>(u"%c%c%c%04X") == FormatCheck::Matches);
static_assert(Check<const CHAR16*, const CHAR8*>(u"%s|%a") == FormatCheck::Matches);
static_assert(Check<decltype(nullptr), decltype(nullptr)>("%s%a") == FormatCheck::Matches);
static_assert(Check<UINT64>("%08X") == FormatCheck::Matches);
static_assert(Check<int, const CHAR16*>(u"%-*s") == FormatCheck::Matches);
static_assert(Check<const void*, UINT64>("%p %p") == FormatCheck::Matches);
static_assert(Check<Colour, bool>("%d %u") == FormatCheck::Matches);
static_assert(Check<const EFI_TIME*, EFI_STATUS>("%t %r") == FormatCheck::Matches);
static_assert(Check<>("100%% %i %5\n") == FormatCheck::Matches);

// The mistakes it stops.
static_assert(Check<int>("%s") == FormatCheck::WrongArgumentKind);
static_assert(Check<const CHAR8*>(u"%s") == FormatCheck::WrongArgumentKind);
static_assert(Check<const CHAR16*>("%a") == FormatCheck::WrongArgumentKind);
static_assert(Check<const CHAR16*>("%d") == FormatCheck::WrongArgumentKind);
static_assert(Check<const CHAR16*, int>("%*d") == FormatCheck::WrongArgumentKind);
static_assert(Check<const EFI_TIME*>("%g") == FormatCheck::WrongArgumentKind);
static_assert(Check<UINT32>("%g") == FormatCheck::WrongArgumentKind);
static_assert(Check<int>("%d %d") == FormatCheck::MissingArgument);
static_assert(Check<int>("%*d") == FormatCheck::MissingArgument);
static_assert(Check<int, int>("%d") == FormatCheck::ExtraArgument);
static_assert(Check<int>("%%") == FormatCheck::ExtraArgument);

TEST(CheckedFormat, ChecksTheSameFormatAtRunTimeAsAtCompileTime) {
  // The check is a plain constexpr function: here it runs on a format
  // built at run time, with the results the static_asserts above pin.
  const char16_t format[] = {u'%', u'-', u'*', u's', 0};
  const FormatArgumentKind good[] = {FormatArgumentKind::Integer, FormatArgumentKind::WidePointer};
  const FormatArgumentKind bad[] = {FormatArgumentKind::Integer, FormatArgumentKind::AsciiPointer};
  EXPECT_EQ(CheckFormatArguments(format, good, 2), FormatCheck::Matches);
  EXPECT_EQ(CheckFormatArguments(format, bad, 2), FormatCheck::WrongArgumentKind);
  EXPECT_EQ(CheckFormatArguments(format, good, 1), FormatCheck::MissingArgument);
}

TEST(CheckedFormat, CheckedAndUncheckedEntriesPrintTheSame) {
  CHAR16 checked[32];
  CHAR16 unchecked[32];
  const CHAR16 text[] = u"text";
  EXPECT_EQ(FormatWithFlags(checked, 32, WideOutput | WideFormat, u"%s|%5d", text, -42), 10u);
  EXPECT_EQ(FormatUnchecked(unchecked, 32, WideOutput | WideFormat, u"%s|%5d", text, -42), 10u);
  EXPECT_EQ(std::u16string(checked), u"text|  -42");
  EXPECT_EQ(std::u16string(unchecked), std::u16string(checked));
  // A literal read as the other character size is measured as FormatCore
  // measures it: the u"" format read as bytes ends after its first unit.
  CHAR8 narrow[8];
  EXPECT_EQ(FormatWithFlags(narrow, 8, 0, u"ab"), 1u);
  EXPECT_STREQ(narrow, "a");
}

} // namespace
