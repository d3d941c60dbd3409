// Unlimited widths and precisions, saturating counts, and the bounds on
// every text the engine reads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "FormatTestSupport.h"
#include "lib/text/TextLength.h"

namespace {

using formattest::Count;
using formattest::Modes;
using formattest::Print;
using formattest::Slot;

constexpr UINT64 Huge = 1ULL << 40;
constexpr UINT64 Max = ~0ULL;
const CHAR16 WideAbc[] = u"abc";
const CHAR8 AsciiAbc[] = "abc";

struct LimitCase {
  std::string format;
  std::vector<UINT64> slots;
  UINT64 count;       // the count-only result
  std::string prefix; // what a 64-character buffer holds
};

// Each case must finish at once: a loop per counted character would not.
TEST(FormatLimits, HugeWidthsAndPrecisionsAreCountedExactlyAndCutInPrint) {
  // What a 64-character buffer holds: a start, then one character repeated.
  auto cut = [](const char* start, char repeated) {
    std::string text(start);
    text.resize(63, repeated);
    return text;
  };
  const std::string spaces = cut("", ' ');
  const std::string zeros = cut("", '0');
  const LimitCase cases[] = {
      {"%1099511627776d", {42}, Huge, spaces},
      {"%-1099511627776d", {42}, Huge, cut("42", ' ')},
      {"%01099511627776d", {42}, Huge, zeros},
      {"%.1099511627776d", {42}, Huge, zeros},
      {"%+.1099511627776d", {42}, Huge + 1, cut("+", '0')},
      {"%*s", {Huge, Slot(WideAbc)}, Huge, spaces},
      {"%.*a", {Huge, Slot(AsciiAbc)}, Huge, spaces},
      {"%*d%*d", {Huge, 1, Huge, 2}, 2 * Huge, spaces},
      {"x%1099511627776%", {}, Huge + 1, cut("x", ' ')},
      {"%1099511627776g", {0}, Huge, spaces},
      // A precision of 2^64 - 1, then anything more, holds the count at its maximum.
      {"%.*d%d", {Max, 1, 2}, Max, zeros},
      {"%+.*d", {Max, 1}, Max, cut("+", '0')},
      {"%.18446744073709551615x!", {1}, Max, zeros},
      {"%9223372036854775807d%9223372036854775807d%d", {1, 2, 3}, Max, spaces},
      // A content wider than the width by 2^63 or more still gets no padding.
      {"%5.*d", {Max - 1, 1}, Max - 1, zeros},
      // Widths of 2^63 and more are negative: no padding and no zero fill.
      {"[%*d]", {1ULL << 63, 42}, 4, "[42]"},
      {"[%0*d]", {Max - 5, 42}, 4, "[42]"},
      {"[%99999999999999999999d]", {42}, 4, "[42]"},
  };
  for (const formattest::Mode& mode : Modes) {
    for (const LimitCase& c : cases) {
      SCOPED_TRACE(std::string(mode.name) + ", format " + c.format);
      EXPECT_EQ(Count(mode.flags, c.format, c.slots), c.count);
      const formattest::Printed printed = Print(mode.flags, c.format, c.slots, 64);
      EXPECT_EQ(printed.text, formattest::Widen(c.prefix));
      EXPECT_EQ(printed.result, c.prefix.size());
      EXPECT_TRUE(printed.terminated);
      EXPECT_TRUE(printed.outsideIntact);
    }
  }
}

TEST(FormatLimits, TextArgumentsAreReadOnlyUpToThePrecisionOrTheBound) {
  // Unterminated arrays of exactly the given size: the sanitizer build fails
  // on any read past them.
  std::unique_ptr<CHAR8[]> ascii(new CHAR8[TextBound]);
  std::memset(ascii.get(), 'a', TextBound);
  std::unique_ptr<CHAR16[]> wide(new CHAR16[TextBound]);
  for (UINTN i = 0; i < TextBound; ++i) {
    wide[i] = u'w';
  }
  for (const formattest::Mode& mode : Modes) {
    SCOPED_TRACE(mode.name);
    EXPECT_EQ(Count(mode.flags, "%a", {Slot(ascii.get())}), TextBound);
    EXPECT_EQ(Count(mode.flags, "%s", {Slot(wide.get())}), TextBound);
    EXPECT_EQ(Count(mode.flags, "%5a", {Slot(ascii.get())}), TextBound);
    EXPECT_EQ(Count(mode.flags, "%.*S", {TextBound * 3, Slot(wide.get())}), TextBound * 3);
    EXPECT_EQ(Print(mode.flags, "%.3a", {Slot(ascii.get() + TextBound - 3)}).text, u"aaa");
    EXPECT_EQ(Print(mode.flags, "%.2s", {Slot(wide.get() + TextBound - 2)}).text, u"ww");
    const formattest::Printed full = Print(mode.flags, "%a", {Slot(ascii.get())}, 8);
    EXPECT_EQ(full.text, u"aaaaaaa");
  }
}

TEST(FormatLimits, TextsOfEveryLengthAreMeasuredWithoutReadingPastTheirTerminator) {
  // Each text sits in an exactly sized block, so the sanitizer build fails
  // on a read past its terminator; lengths cover every remainder of the
  // measuring loops.
  for (UINTN length = 0; length < 20; ++length) {
    std::unique_ptr<CHAR8[]> ascii(new CHAR8[length + 1]);
    std::unique_ptr<CHAR16[]> wide(new CHAR16[length + 1]);
    for (UINTN i = 0; i < length; ++i) {
      ascii[i] = static_cast<CHAR8>('a' + i);
      wide[i] = static_cast<CHAR16>(u'a' + i);
    }
    ascii[length] = 0;
    wide[length] = 0;
    const std::u16string expected(wide.get());
    for (const formattest::Mode& mode : Modes) {
      SCOPED_TRACE(std::string(mode.name) + ", length " + std::to_string(length));
      EXPECT_EQ(Count(mode.flags, "%a|%s", {Slot(ascii.get()), Slot(wide.get())}), 2 * length + 1);
      EXPECT_EQ(Print(mode.flags, "%-20a|%s", {Slot(ascii.get()), Slot(wide.get())}).text,
                expected + std::u16string(20 - length, u' ') + u"|" + expected);
    }
  }
}

TEST(FormatLimits, FormatsUpToTheBoundAreAcceptedAndLongerOnesRefused) {
  std::unique_ptr<CHAR8[]> ascii(new CHAR8[TextBound + 1]);
  std::memset(ascii.get(), 'f', TextBound + 1);
  std::unique_ptr<CHAR16[]> wide(new CHAR16[TextBound + 1]);
  for (UINTN i = 0; i <= TextBound; ++i) {
    wide[i] = u'f';
  }
  // Unterminated at TextBound + 1 characters: refused, and nothing read past.
  EXPECT_EQ(FormatCore(nullptr, 0, CountOnly, ascii.get(), ArgumentList{nullptr, 0}), 0u);
  EXPECT_EQ(FormatCore(nullptr, 0, CountOnly | WideFormat, wide.get(), ArgumentList{nullptr, 0}),
            0u);
  ascii[TextBound] = 0;
  wide[TextBound] = 0;
  EXPECT_EQ(FormatCore(nullptr, 0, CountOnly, ascii.get(), ArgumentList{nullptr, 0}), TextBound);
  EXPECT_EQ(FormatCore(nullptr, 0, CountOnly | WideFormat, wide.get(), ArgumentList{nullptr, 0}),
            TextBound);
  CHAR16 out[4];
  EXPECT_EQ(FormatCore(out, 4, WideFormat | WideOutput, wide.get(), ArgumentList{nullptr, 0}), 3u);
}

TEST(FormatLimits, MisalignedBuffersAndArgumentsAreHandledBytewise) {
  // A CHAR16 buffer at an odd address, a CHAR16 text and a GUID at odd
  // addresses (as inside a packed device-path node).
  alignas(8) UINT8 storage[64] = {};
  const CHAR16 text[] = u"xy";
  std::memcpy(storage + 1, text, sizeof text);
  const UINT8 guidBytes[16] = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                               0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
  std::memcpy(storage + 9, guidBytes, sizeof guidBytes);
  alignas(8) UINT8 out[2 * 64 + 1];
  const UINT64 slots[] = {Slot(storage + 1), Slot(storage + 9)};
  const UINT64 written = FormatCore(out + 1, 64, WideOutput, "%s %g", ArgumentList{slots, 2});
  ASSERT_EQ(written, 39u);
  std::u16string result(written, 0);
  std::memcpy(result.data(), out + 1, written * 2);
  EXPECT_EQ(result, u"xy 8BE4DF61-93CA-11D2-AA0D-00E098032B8C");
}

} // namespace
