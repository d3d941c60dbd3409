/*
 * Pins the texts that %g, %t and %r produce, from one table of format, raw slot and expected text.
 * Each entry is printed in each mode of Modes, counted without output, and printed again into a
 * small buffer, so the three results must agree on one text. A second test walks the status name
 * table itself and prints its names through %r.
 */
#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "print/Conversions.h"

namespace {

using formattest::Count;
using formattest::Modes;
using formattest::Print;
using formattest::Slot;
using formattest::Widen;

// The first three GUID fields are stored low byte first, so 61 DF E4 8B prints as 8BE4DF61; the
// last eight bytes print in the order they stand.
const UINT8 GuidBytes[16] = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                             0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
const EFI_TIME Time = {2023, 7, 4, 9, 5, 0, 0, 0, 0, 0, 0};
// Values wider than their usual two digits must print whole, as month 255 and hour 123 do, while
// minute 7 still gets its leading zero.
const EFI_TIME WideTime = {65535, 255, 31, 123, 7, 0, 0, 0, 0, 0, 0};

struct ConversionCase {
  std::string format;
  UINT64 slot;
  std::string expected;
};

TEST(Conversions, GuidTimeAndStatusTexts) {
  const ConversionCase cases[] = {
      {"[%g]", Slot(GuidBytes), "[8BE4DF61-93CA-11D2-AA0D-00E098032B8C]"},
      {"[%40g]", Slot(GuidBytes), "[    8BE4DF61-93CA-11D2-AA0D-00E098032B8C]"},
      {"[%.8g]", Slot(GuidBytes), "[8BE4DF61]"},
      {"[%+,0lg]", Slot(GuidBytes), "[8BE4DF61-93CA-11D2-AA0D-00E098032B8C]"},
      {"[%g]", 0, "[<null guid>]"},
      {"[%t]", Slot(&Time), "[07/04/2023  09:05]"},
      {"[%t]", Slot(&WideTime), "[255/31/65535  123:07]"},
      {"[%.3t]", 0, "[<nu]"},
      {"[%t]", 0, "[<null time>]"},
      {"[%r]", 0, "[Success]"},
      {"[%r]", 5, "[Warning Stale Data]"},
      {"[%r]", 6, "[00000006]"},
      {"[%r]", EFI_LOAD_ERROR, "[Load Error]"},
      {"[%r]", EFI_NOT_FOUND, "[Not Found]"},
      {"[%r]", EfiErrorCode(29), "[Reserved (29)]"},
      {"[%r]", EFI_COMPROMISED_DATA, "[Compromised Data]"},
      {"[%r]", EfiErrorCode(34), "[00000022]"},
      {"[%r]", EFI_ERROR_BIT, "[00000000]"},
      {"[%r]", EfiErrorCode(255), "[000000FF]"},
      {"[%r]", 0x123456789ull, "[23456789]"},
      {"[%-15r]", 0, "[Success        ]"},
      {"[%05r]", 0, "[Success]"},
  };
  for (const formattest::Mode& mode : Modes) {
    for (const ConversionCase& c : cases) {
      SCOPED_TRACE(std::string(mode.name) + ", format " + c.format);
      const formattest::Printed printed = Print(mode.flags, c.format, {c.slot});
      EXPECT_EQ(printed.text, Widen(c.expected));
      EXPECT_EQ(printed.result, c.expected.size());
      EXPECT_EQ(Count(mode.flags, c.format, {c.slot}), c.expected.size());
      // A size of 6 holds five characters and the terminator.
      const formattest::Printed cut = Print(mode.flags, c.format, {c.slot}, 6);
      EXPECT_EQ(cut.text, Widen(c.expected.substr(0, 5)));
      EXPECT_TRUE(cut.outsideIntact);
    }
  }
}

TEST(Conversions, EveryStatusInTheTableFitsTheScratchText) {
  ASSERT_EQ(StatusNameCount, 39u);
  for (UINTN index = 0; index < StatusNameCount; ++index) {
    // Indices 0 to 5 are status values as they stand; from 6 on, index minus 5 is the error
    // number, so the last index, 38, is error 33.
    const EFI_STATUS status = index <= 5 ? index : EfiErrorCode(index - 5);
    const std::string name = StatusNameTable[index];
    EXPECT_LT(name.size(), ScratchTextSize);
    EXPECT_EQ(Print(WideFormat | WideOutput, "%r", {status}).text, Widen(name)) << index;
  }
}

} // namespace
