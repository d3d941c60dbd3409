#include "lib/text/NumberParse.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/text/TextLength.h"

namespace {

enum class Radix { Decimal, Hex };

struct ParseCase {
  Radix radix;
  const CHAR16* text;
  EFI_STATUS status;
  UINT64 value;
  UINTN end; // characters from the start of the text
};

EFI_STATUS Parse(Radix radix, const CHAR16* text, const CHAR16** end, UINT64* value) {
  return radix == Radix::Decimal ? ParseDecimalText(text, end, value)
                                 : ParseHexText(text, end, value);
}

TEST(ParseNumberText, ConvertsAndStopsAsSpecified) {
  const ParseCase cases[] = {
      {Radix::Decimal, u"", EFI_SUCCESS, 0, 0},
      {Radix::Decimal, u"0042abc", EFI_SUCCESS, 42, 4},
      {Radix::Decimal, u"\t12", EFI_SUCCESS, 12, 3},
      {Radix::Decimal, u" \t 7 ", EFI_SUCCESS, 7, 4},
      {Radix::Decimal, u"-5", EFI_SUCCESS, 0, 0},
      {Radix::Decimal, u"  000", EFI_SUCCESS, 0, 5},
      {Radix::Decimal, u"\n5", EFI_SUCCESS, 0, 0},
      {Radix::Decimal, u"0x10", EFI_SUCCESS, 0, 1},
      {Radix::Decimal, u"18446744073709551615", EFI_SUCCESS, NumberMax, 20},
      {Radix::Decimal, u"18446744073709551616", EFI_UNSUPPORTED, NumberMax, 19},
      {Radix::Decimal, u"99999999999999999999", EFI_UNSUPPORTED, NumberMax, 19},
      {Radix::Hex, u"", EFI_SUCCESS, 0, 0},
      {Radix::Hex, u"0x1f", EFI_SUCCESS, 0x1F, 4},
      {Radix::Hex, u"0X1F", EFI_SUCCESS, 0x1F, 4},
      {Radix::Hex, u"001F", EFI_SUCCESS, 0x1F, 4},
      {Radix::Hex, u"00x10", EFI_SUCCESS, 0x10, 5},
      {Radix::Hex, u"0x", EFI_SUCCESS, 0, 2},
      {Radix::Hex, u"0xg", EFI_SUCCESS, 0, 2},
      {Radix::Hex, u"x1F", EFI_SUCCESS, 0, 0},
      {Radix::Hex, u" x1F", EFI_SUCCESS, 0, 0},
      {Radix::Hex, u"aBcD,", EFI_SUCCESS, 0xABCD, 4},
      {Radix::Hex, u"0x0x1", EFI_SUCCESS, 0, 3},
      {Radix::Hex, u"FFFFFFFFFFFFFFFF", EFI_SUCCESS, NumberMax, 16},
      {Radix::Hex, u"10000000000000000", EFI_UNSUPPORTED, NumberMax, 16},
      {Radix::Hex, u"FFFFFFFFFFFFFFFFF", EFI_UNSUPPORTED, NumberMax, 16},
      {Radix::Hex, u"00000000000000000000FFFFFFFFFFFFFFFF", EFI_SUCCESS, NumberMax, 36},
  };
  for (const ParseCase& c : cases) {
    const std::u16string text(c.text);
    const CHAR16* end = nullptr;
    UINT64 value = 12345;
    EXPECT_EQ(Parse(c.radix, c.text, &end, &value), c.status)
        << std::string(text.begin(), text.end());
    EXPECT_EQ(value, c.value) << std::string(text.begin(), text.end());
    EXPECT_EQ(end - c.text, static_cast<ptrdiff_t>(c.end)) << std::string(text.begin(), text.end());
    // Without an end pointer the value is the same.
    UINT64 again = 0;
    EXPECT_EQ(Parse(c.radix, c.text, nullptr, &again), c.status);
    EXPECT_EQ(again, c.value);
    if (c.radix == Radix::Hex) {
      EXPECT_EQ(HexTextValue(c.text), c.value);
    }
  }
}

TEST(ParseNumberText, RejectsNullArgumentsWithoutWriting) {
  for (Radix radix : {Radix::Decimal, Radix::Hex}) {
    const CHAR16* end = u"unchanged";
    const CHAR16* const before = end;
    UINT64 value = 99;
    EXPECT_EQ(Parse(radix, nullptr, &end, &value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Parse(radix, u"12", &end, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(end, before);
    EXPECT_EQ(value, 99u);
  }
  EXPECT_EQ(HexTextValue(nullptr), 0u);
}

TEST(ParseNumberText, AcceptsTextOfExactlyTheBoundAndRejectsOneMore) {
  // The bound counts the whole remaining text, not only the number.
  std::u16string exact(TextBound, u'0');
  exact.back() = u'7';
  std::u16string longer = u"12" + std::u16string(TextBound - 1, u' ');
  ASSERT_EQ(longer.size(), TextBound + 1);
  for (Radix radix : {Radix::Decimal, Radix::Hex}) {
    const CHAR16* end = nullptr;
    UINT64 value = 0;
    EXPECT_EQ(Parse(radix, exact.c_str(), &end, &value), EFI_SUCCESS);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(end, exact.c_str() + TextBound);

    end = nullptr;
    value = 99;
    EXPECT_EQ(Parse(radix, longer.c_str(), &end, &value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(value, 99u);
  }
  EXPECT_EQ(HexTextValue(exact.c_str()), 7u);
  EXPECT_EQ(HexTextValue(longer.c_str()), 0u);
}

TEST(HexDigitValue, FollowsTheDigitArithmeticForAnyCharacter) {
  const struct {
    CHAR16 character;
    UINT64 value;
  } cases[] = {
      {u'0', 0},  {u'9', 9},  {u'A', 10},
      {u'a', 10}, {u'F', 15}, {u'f', 15},
      {u'G', 16}, {u'z', 35}, {u'!', static_cast<UINT64>(-22)}, // 0x21 - 55, sign-extended
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexDigitValue(c.character), c.value) << static_cast<int>(c.character);
  }
}

} // namespace
