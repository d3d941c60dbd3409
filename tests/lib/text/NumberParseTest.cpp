/*
 * Runs the decimal and hexadecimal converters, the argument reader and the strict reader over
 * tables of literal texts and compares status, value and stop position with fixed results. The two
 * converters are reached through one helper that picks by radix, so they share the conversion
 * table and the checks for null arguments and length. The argument reader is checked against its
 * own table and then against the converters, which serve there as the reference. Texts at and
 * beyond the length limit are built from TextBound, so they follow that constant.
 */
#include "lib/text/NumberParse.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

// A null end or value goes straight through to the converter, so the null cases below test the
// converter and not this helper.
EFI_STATUS Parse(Radix radix, const CHAR16* text, const CHAR16** end, UINT64* value) {
  return radix == Radix::Decimal ? ParseDecimalText(text, end, value)
                                 : ParseHexText(text, end, value);
}

TEST(ParseNumberText, ConvertsAndStopsAsSpecified) {
  // On overflow the value is NumberMax and end rests on the digit that did not fit:
  // 18446744073709551616 has 20 digits and gives 19, while the number one below it fits and gives
  // 20. Leading zeros do not count towards overflow, as the 36-character hexadecimal case shows.
  // Where no number starts, as in " x1F", end stays at the very start, before the space.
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
    // No case expects 12345, so a converter that returned without storing a value would fail the
    // comparison.
    UINT64 value = 12345;
    EXPECT_EQ(Parse(c.radix, c.text, &end, &value), c.status)
        << std::string(text.begin(), text.end());
    EXPECT_EQ(value, c.value) << std::string(text.begin(), text.end());
    // Subtracting the pointers gives a count of CHAR16 characters, not bytes, which is the unit of
    // the end column.
    EXPECT_EQ(end - c.text, static_cast<ptrdiff_t>(c.end)) << std::string(text.begin(), text.end());
    // Without an end pointer the value is the same.
    UINT64 again = 0;
    EXPECT_EQ(Parse(c.radix, c.text, nullptr, &again), c.status);
    EXPECT_EQ(again, c.value);
    if (c.radix == Radix::Hex) {
      // HexTextValue returns no status, so an overflowing text can be told only by its value,
      // NumberMax.
      EXPECT_EQ(HexTextValue(c.text), c.value);
    }
  }
}

TEST(ParseNumberText, RejectsNullArgumentsWithoutWriting) {
  for (Radix radix : {Radix::Decimal, Radix::Hex}) {
    // This points into a text other than the one parsed, so any write to end changes the pointer
    // compared below.
    const CHAR16* end = u"unchanged";
    const CHAR16* const before = end;
    UINT64 value = 99;
    EXPECT_EQ(Parse(radix, nullptr, &end, &value), EFI_INVALID_PARAMETER);
    // The text is valid here and only the value pointer is null; end must still not move.
    EXPECT_EQ(Parse(radix, u"12", &end, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(end, before);
    EXPECT_EQ(value, 99u);
  }
  // With no status to return, a null text reads as 0, the same as an empty one.
  EXPECT_EQ(HexTextValue(nullptr), 0u);
}

TEST(ParseNumberText, AcceptsTextOfExactlyTheBoundAndRejectsOneMore) {
  // The bound counts the whole remaining text, not only the number.
  std::u16string exact(TextBound, u'0');
  // The 7 is the last of TextBound characters, so the result is 7 only if the whole text is read,
  // and it is the same in both radices.
  exact.back() = u'7';
  // The number takes two characters and the spaces bring the text to TextBound + 1, so only its
  // length can cause the refusal.
  std::u16string longer = u"12" + std::u16string(TextBound - 1, u' ');
  ASSERT_EQ(longer.size(), TextBound + 1);
  for (Radix radix : {Radix::Decimal, Radix::Hex}) {
    const CHAR16* end = nullptr;
    UINT64 value = 0;
    EXPECT_EQ(Parse(radix, exact.c_str(), &end, &value), EFI_SUCCESS);
    EXPECT_EQ(value, 7u);
    // With every character consumed, end points at the terminator.
    EXPECT_EQ(end, exact.c_str() + TextBound);

    end = nullptr;
    // Both outputs are reset to values the refused call would have to overwrite, because the
    // accepted call has just changed them.
    value = 99;
    EXPECT_EQ(Parse(radix, longer.c_str(), &end, &value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(value, 99u);
  }
  EXPECT_EQ(HexTextValue(exact.c_str()), 7u);
  EXPECT_EQ(HexTextValue(longer.c_str()), 0u);
}

// Letters count as upper case less 55: 'A' is 65 and gives 10, 'z' counts as 'Z', 90, and gives
// 35. The result is not limited to 0 to 15, so it does not tell whether the character was a
// hexadecimal digit.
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

// The argument reading: hexadecimal only after a 0x prefix, read from a
// counted span inside a longer text, which it never reads past.
TEST(ArgumentNumber, ChoosesHexOnlyAfterA0xPrefix) {
  // Overflow yields the largest 64-bit value in either radix, and text without a number yields 0;
  // the returned value is all the caller gets.
  const struct {
    std::u16string_view text;
    UINT64 value;
  } cases[] = {
      {u"", 0},
      {u" 0x1F", 31},
      {u"\t0x1F", 0}, // the look-ahead stops at the tab: decimal, which stops at x
      {u"1F", 1},
      {u"x1F", 0},
      {u"00x10", 16},
      {u"0X10", 16},
      {u"0018", 18}, // never octal
      {u"-1", 0},
      {u"18446744073709551615", 0xFFFFFFFFFFFFFFFFull},
      {u"999999999999999999999", 0xFFFFFFFFFFFFFFFFull},
      {u"0x10000000000000000", 0xFFFFFFFFFFFFFFFFull},
  };
  for (const auto& c : cases) {
    // Digits right after the span must not be read.
    const std::u16string text = std::u16string(c.text) + u"99";
    // The length passed leaves out the added 99. Reading on would turn " 0x1F" into 0x1F99, which
    // is 8089 and not 31, and the empty span into 99.
    EXPECT_EQ(ArgumentNumber({text.data(), c.text.size()}), c.value)
        << std::string(c.text.begin(), c.text.end());
  }
}

TEST(ArgumentNumber, GivesZeroForTextBeyondTheBound) {
  const std::u16string digits = u"7" + std::u16string(TextBound, u' ');
  EXPECT_EQ(ArgumentNumber({digits.data(), digits.size()}), 0u);
  // The same buffer is accepted once the span is one character shorter, so the limit applies to
  // the counted length and not to the text behind it.
  EXPECT_EQ(ArgumentNumber({digits.data(), TextBound}), 7u);
  const std::u16string hex = u"0x7" + std::u16string(TextBound, u' ');
  EXPECT_EQ(ArgumentNumber({hex.data(), hex.size()}), 0u);
}

// The one pass gives what the two converters give on the whole argument,
// chosen as the parser always did: hexadecimal when an x follows the leading
// spaces and zeros.
TEST(ArgumentNumber, MatchesTheConverters) {
  const std::u16string texts[] = {
      u"",
      u"0",
      u"0x",
      u"0x1F",
      u"0X1f",
      u"x1F",
      u" x1F",
      u"00x10",
      u"0018",
      u"1F",
      u"-1",
      u" 12",
      u"\t12",
      u"\t0x1F",
      u" \t0x1F",
      u"0 x1",
      u"0x1G",
      u"12abc",
      u"  0x2 ",
      u"0xffffffffffffffff",
      u"0x10000000000000000",
      u"18446744073709551615",
      u"18446744073709551616",
      u"000000000000000000000000099",
      u"0x00000000000000000000000000FF",
      u"99999999999999999999999",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    // Spaces are skipped first, then zeros, and not in turn: "0 x1" stops at the space and "
    // \t0x1F" at the tab, so both are read as decimal. The loops need no length check, since
    // indexing a std::u16string at its size gives the null terminator.
    size_t look = 0;
    while (text[look] == u' ') {
      ++look;
    }
    while (text[look] == u'0') {
      ++look;
    }
    UINT64 expected = 0;
    if (text[look] == u'x' || text[look] == u'X') {
      // The status can be ignored because an overflowing text still stores NumberMax, which is
      // what ArgumentNumber has to return.
      ParseHexText(text.c_str(), nullptr, &expected);
    } else {
      ParseDecimalText(text.c_str(), nullptr, &expected);
    }
    EXPECT_EQ(ArgumentNumber({text.data(), text.size()}), expected);
  }
}

// The strict reading: the whole text a number as written, and its value.
TEST(ReadStrictNumber, AcceptsOnlyWhatItSays) {
  // A leading space is allowed, but a leading tab, a trailing space or a second zero before the x
  // makes the text no number. Overflow is separate: 18446744073709551616 is still a number, with
  // the flag set and the largest value. With hexOnly, "1F" needs no prefix.
  const struct {
    std::u16string_view text;
    bool hexOnly;
    bool isNumber;
    bool overflow;
    UINT64 value;
  } cases[] = {
      {u"12", false, true, false, 12},
      {u" 0x1F", false, true, false, 31},
      {u"1F", false, false, false, 1},
      {u"1F", true, true, false, 31},
      {u"0x", false, false, false, 0},
      {u"\t1", false, false, false, 0},
      {u"1 ", false, false, false, 1},
      {u"00x1", false, false, false, 0},
      {u"18446744073709551616", false, true, true, 0xFFFFFFFFFFFFFFFFull},
      {u"", false, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const StrictNumber number = ReadStrictNumber({c.text.data(), c.text.size()}, c.hexOnly);
    EXPECT_EQ(number.IsNumber, c.isNumber);
    EXPECT_EQ(number.Overflow, c.overflow);
    // The value column is compared only for rows that are numbers; in the other rows it has no
    // effect.
    if (c.isNumber) {
      EXPECT_EQ(number.Value, c.value);
    }
  }
}

} // namespace
