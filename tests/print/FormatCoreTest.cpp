/*
 * Runs the whole formatter, from format and argument slots to the finished buffer. Most tests are
 * tables handed to CheckCases, so a new table entry is also tested for counting and truncation
 * without further code. The later tests call FormatCore and its entry functions directly, for what
 * a table of ASCII texts cannot express: other characters, refused calls, a buffer passed along
 * with CountOnly, and C++ arguments turned into slots. Sizes are in characters for FormatCore and
 * FormatWithFlags, but in bytes for FormatToWideBuffer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FormatTestSupport.h"
#include "lib/text/TextLength.h"

namespace {

using formattest::Count;
using formattest::Modes;
using formattest::Print;
using formattest::Slot;
using formattest::Widen;

const CHAR16 WideAbcdef[] = u"abcdef";
const CHAR8 AsciiAbcdef[] = "abcdef";
// Unsigned subtraction wraps to the two's complement slot of a negative number: Minus(16) is
// 0xFFFFFFFFFFFFFFF0, of which %x prints the low half, FFFFFFF0.
constexpr UINT64 Minus(UINT64 magnitude) {
  return 0 - magnitude;
}

struct FormatCase {
  std::string format;
  std::vector<UINT64> slots;
  std::string expected;
};

// Every case in every format/output combination: the text, the result, the
// count-only result, and every shorter buffer cutting the same text without
// writing outside it.
void CheckCases(const std::vector<FormatCase>& cases) {
  for (const formattest::Mode& mode : Modes) {
    for (const FormatCase& c : cases) {
      SCOPED_TRACE(mode.name);
      SCOPED_TRACE("format " + c.format);
      const std::u16string expected = Widen(c.expected);
      const formattest::Printed full = Print(mode.flags, c.format, c.slots);
      EXPECT_EQ(full.text, expected);
      EXPECT_EQ(full.result, expected.size());
      EXPECT_TRUE(full.terminated);
      EXPECT_TRUE(full.outsideIntact);
      EXPECT_EQ(Count(mode.flags, c.format, c.slots), expected.size());
      // The size includes the terminator, so "[42]" is cut to "", "[", "[4" and "[42" at sizes 1
      // to 4. Size 0 is left out because such a call is refused, and an empty expected text skips
      // the loop.
      for (UINT64 size = 1; size <= expected.size(); ++size) {
        const formattest::Printed cut = Print(mode.flags, c.format, c.slots, size);
        // A failed ASSERT leaves CheckCases at once, so one bad cut does not report again for each
        // larger size.
        ASSERT_EQ(cut.text, expected.substr(0, size - 1)) << "size " << size;
        ASSERT_EQ(cut.result, size - 1) << "size " << size;
        ASSERT_TRUE(cut.terminated) << "size " << size;
        ASSERT_TRUE(cut.outsideIntact) << "size " << size;
      }
    }
  }
}

TEST(FormatCore, NumberConversions) {
  // Width counts the sign, so %+05d of -42 is a minus and four digits. Precision does not: %8.5d
  // gives five digits, the sign, then two spaces in front. Grouping turns zero fill into spaces,
  // and X and p fill with zeros unasked, unless a precision is given, as %5.3x shows for x. Flags
  // may follow the width, and of two precisions the last one counts.
  CheckCases({
      {"[%d]", {42}, "[42]"},
      {"[%d]", {0x1FFFFFFFFull}, "[-1]"},
      {"[%u]", {0xFFFFFFFF}, "[4294967295]"},
      {"[%x]", {255}, "[FF]"},
      {"[%x]", {Minus(16)}, "[FFFFFFF0]"},
      {"[%lx]", {Minus(1)}, "[FFFFFFFFFFFFFFFF]"},
      {"[%ld]", {0x8000000000000000ull}, "[-9223372036854775808]"},
      {"[%lu]", {Minus(1)}, "[18446744073709551615]"},
      {"[%Ld]", {Minus(5)}, "[-5]"},
      {"[%5d]", {42}, "[   42]"},
      {"[%-5d]", {42}, "[42   ]"},
      {"[%05d]", {42}, "[00042]"},
      {"[%-05d]", {42}, "[42   ]"},
      {"[%+05d]", {Minus(42)}, "[-0042]"},
      {"[%+d]", {42}, "[+42]"},
      {"[% d]", {42}, "[ 42]"},
      {"[% +d]", {5}, "[+5]"},
      {"[%8.5d]", {Minus(42)}, "[  -00042]"},
      {"[%.0d]", {0}, "[]"},
      {"[%.0x]", {0}, "[]"},
      {"[%+.0d]", {0}, "[+]"},
      {"[%,d]", {1234567}, "[1,234,567]"},
      {"[%,d]", {Minus(100000)}, "[-100,000]"},
      {"[%,d]", {999}, "[999]"},
      {"[%,ld]", {0x8000000000000000ull}, "[-9,223,372,036,854,775,808]"},
      {"[%,06d]", {1000}, "[ 1,000]"},
      {"[%,.5d]", {42}, "[42]"},
      {"[%,x]", {0x123456}, "[123456]"},
      {"[%+x]", {31}, "[+1F]"},
      {"[%+u]", {5}, "[5]"},
      {"[% u]", {5}, "[ 5]"},
      {"[%p]", {0x1234}, "[1234]"},
      {"[%16p]", {0x1234}, "[0000000000001234]"},
      {"[%+ p]", {0x1234}, "[1234]"},
      {"[%5X]", {10}, "[0000A]"},
      {"[%5.3x]", {10}, "[  00A]"},
      {"[%*d]", {5, 42}, "[   42]"},
      {"[%.*d]", {5, 42}, "[00042]"},
      {"[%*d]", {Minus(1), 42}, "[42]"},
      {"[%0*d]", {Minus(1), 42}, "[42]"},
      {"[%3d]", {123456}, "[123456]"},
      {"[%5-d]", {42}, "[42   ]"},
      {"[%2.4.6d]", {42}, "[000042]"},
      {"[%010d]", {42}, "[0000000042]"},
  });
}

TEST(FormatCore, DecimalAndHexLengthsAtEveryDigitBoundary) {
  // 10^k - 1 and 10^k, 16^k - 1 and 16^k: the counted length must match the
  // digits written.
  std::vector<FormatCase> cases;
  // The loop ends at 10^19, the largest power of ten that fits in 64 bits; one more step would
  // wrap.
  UINT64 power = 1;
  for (int k = 1; k <= 19; ++k) {
    power *= 10;
    cases.push_back({"%lu", {power - 1}, std::to_string(power - 1)});
    // The expected text stays empty here and is filled in by the loop over cases below, before
    // CheckCases sees it.
    cases.push_back({"%,lu", {power}, ""});
  }
  // At k = 15 the shift is 60 and 1 << 60 already has 16 hex digits. A k of 16 would shift by 64,
  // which is undefined for a 64-bit value.
  for (int k = 1; k <= 15; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "%llX", (1ULL << (4 * k)) - 1);
    cases.push_back({"%lx", {(1ULL << (4 * k)) - 1}, text});
    std::snprintf(text, sizeof text, "%llX", 1ULL << (4 * k));
    cases.push_back({"%lx", {1ULL << (4 * k)}, text});
  }
  for (FormatCase& c : cases) {
    if (c.format == "%,lu") {
      // Grouped: every third digit from the right gets a comma before it.
      const std::string digits = std::to_string(c.slots[0]);
      for (size_t i = 0; i < digits.size(); ++i) {
        // The digits still to come decide the comma: in 1000 three remain at i = 1, giving 1,000.
        // In 100000 six remain at i = 0, where the first test prevents a leading comma.
        if (i != 0 && (digits.size() - i) % 3 == 0) {
          c.expected += ',';
        }
        c.expected += digits[i];
      }
    }
  }
  CheckCases(cases);
}

TEST(FormatCore, TextConversions) {
  // Precision both cuts and pads text: %-10.8a puts two spaces before the six letters to reach 8,
  // then two after them to reach 10. Width does not cut, and zero fill does not apply to text. A
  // point without digits acts as precision 1. An unknown letter prints itself and takes no slot,
  // so %#x is the text "#x".
  CheckCases({
      {"[%s]", {0}, "[<null string>]"},
      {"[%a]", {0}, "[<null string>]"},
      {"[%.4S]", {0}, "[<nul]"},
      {"[%s]", {Slot(WideAbcdef)}, "[abcdef]"},
      {"[%S]", {Slot(WideAbcdef)}, "[abcdef]"},
      {"[%.2s]", {Slot(WideAbcdef)}, "[ab]"},
      {"[%5s]", {Slot(WideAbcdef)}, "[abcdef]"},
      {"[%-9s]", {Slot(WideAbcdef)}, "[abcdef   ]"},
      {"[%09s]", {Slot(WideAbcdef)}, "[   abcdef]"},
      {"[%.9a]", {Slot(AsciiAbcdef)}, "[   abcdef]"},
      {"[%-10.8a]", {Slot(AsciiAbcdef)}, "[  abcdef  ]"},
      {"[%.s]", {Slot(WideAbcdef)}, "[a]"},
      {"[%.0a]", {Slot(AsciiAbcdef)}, "[]"},
      {"[%c]", {0x41}, "[A]"},
      {"[%c]", {0}, "[ ]"},
      {"[%c]", {0x10041}, "[A]"},
      {"[%.3c]", {0x41}, "[  A]"},
      {"[%.0c]", {0x41}, "[]"},
      {"[%%]", {}, "[%]"},
      {"[%i]", {}, "[i]"},
      {"[%#x]", {31}, "[#x]"},
      {"[%5%]", {}, "[    %]"},
      {"[%-3h]", {}, "[h  ]"},
  });
}

TEST(FormatCore, LineBreaksAndFormatEnds) {
  // A line feed with a carriage return on either side is one break, written as \r\n, while a lone
  // carriage return stays as it is. A break counts as two characters in a field, so %5 puts three
  // spaces before it. An element cut off by the end of the format is an empty field that still
  // gets its padding.
  CheckCases({
      {"a\nb", {}, "a\r\nb"},
      {"a\r\nb", {}, "a\r\nb"},
      {"a\n\rb", {}, "a\r\nb"},
      {"a\rb", {}, "a\rb"},
      {"a\n\nb", {}, "a\r\n\r\nb"},
      {"a\r\rb", {}, "a\r\rb"},
      {"a%5\nb", {}, "a   \r\nb"},
      {"a%-4\rb", {}, "a\r   b"},
      {"[%.1\n", {}, "[\r"},
      {"[%", {}, "["},
      {"[%5", {}, "[     "},
      {"[%-5", {}, "[     "},
      {"[%.", {}, "["},
      {"", {}, ""},
      {"Hello World", {}, "Hello World"},
      {"!\"#$ &'()", {}, "!\"#$ &'()"},
  });
}

TEST(FormatCore, SlotsBeyondTheListReadZero) {
  // A missing slot also serves as width 0 for '*' and as a null pointer for %s.
  CheckCases({
      {"[%d|%x|%s|%c|%*d]", {}, "[0|0|<null string>| |0]"},
      {"[%d|%d]", {7}, "[7|0]"},
  });
}

TEST(FormatCore, Char16FormatCharactersKeepTheirLowByteInAsciiOutput) {
  // 0x263A has the low byte 0x3A, a colon. After the percent sign it is an unknown conversion and
  // prints itself, cut the same way.
  static constexpr CHAR16 format[] = {u'[', 0x263A, u'%', 0x263A, u']', 0};
  CHAR8 ascii[16];
  EXPECT_EQ(FormatWithFlags(ascii, sizeof ascii, WideFormat, format), 4u);
  EXPECT_STREQ(ascii, "[::]");
  CHAR16 wide[16];
  EXPECT_EQ(FormatWithFlags(wide, 16, WideFormat | WideOutput, format), 4u);
  EXPECT_EQ(std::u16string(wide), std::u16string(u"[\u263A\u263A]"));
}

TEST(FormatCore, AsciiFormatBytesAreUnsigned) {
  // If these bytes were taken as signed, 0xE9 would widen to 0xFFE9 instead of 0x00E9.
  static constexpr CHAR8 format[] = {'[', static_cast<CHAR8>(0xE9), '%', 'a', ']', 0};
  const CHAR8 text[] = {static_cast<CHAR8>(0xFC), 0};
  CHAR16 wide[16];
  EXPECT_EQ(FormatWithFlags(wide, 16, WideOutput, format, text), 4u);
  EXPECT_EQ(std::u16string(wide), std::u16string(u"[\u00E9\u00FC]"));
}

TEST(FormatCore, RefusedCallsWriteNothing) {
  struct Refusal {
    bool nullBuffer;
    UINT64 size;
    UINTN flags;
    bool nullFormat;
  };
  // A null buffer is refused unless the call just counts, but a null format and a size above
  // TextBound are refused even then.
  const Refusal cases[] = {
      {false, 0, WideOutput | WideFormat, false},
      {true, 16, WideOutput | WideFormat, false},
      {false, 16, WideOutput | WideFormat, true},
      {true, 0, CountOnly | WideFormat, true},
      {false, TextBound + 1, WideOutput | WideFormat, false},
      {true, TextBound + 1, CountOnly, false},
  };
  for (const Refusal& c : cases) {
    // The buffer has 16 units even where the size claims TextBound + 1, so the refusal has to come
    // before the first write.
    std::vector<CHAR16> buffer(16, u'#');
    EXPECT_EQ(FormatCore(c.nullBuffer ? nullptr : buffer.data(), c.size, c.flags,
                         c.nullFormat ? nullptr : u"[%d]", ArgumentList{nullptr, 0}),
              0u)
        << "size " << c.size << " flags " << c.flags;
    EXPECT_EQ(buffer, std::vector<CHAR16>(16, u'#'));
  }
  std::vector<CHAR16> large(TextBound, u'#');
  // TextBound * 2 bytes are exactly TextBound characters, the largest size accepted.
  EXPECT_EQ(FormatToWideBuffer(large.data(), TextBound * 2, u"[%d]", 42), 4u);
  EXPECT_EQ(std::u16string(large.data()), u"[42]");
}

TEST(FormatCore, CountOnlyIgnoresAnyBuffer) {
  // A count-only call never writes, whatever buffer and size it is given.
  for (UINT64 size : {0, 1, 2, 16}) {
    std::vector<CHAR16> buffer(16, u'#');
    const UINT64 slots[] = {42};
    // Sizes 0, 1 and 2 could not hold "[42]", yet the count must stay 4: the size does not limit
    // it.
    EXPECT_EQ(FormatCore(buffer.data(), size, CountOnly | WideFormat | WideOutput, u"[%d]",
                         ArgumentList{slots, 1}),
              4u);
    EXPECT_EQ(buffer, std::vector<CHAR16>(16, u'#'));
  }
}

TEST(FormatCore, EntriesPassTheirArgumentsAsSlots) {
  CHAR16 eisa[11];
  EXPECT_EQ(FormatToWideBuffer(eisa, sizeof eisa, u"%c%c%c%04X", u'P', u'N', u'P', 0x0A03u), 7u);
  EXPECT_EQ(std::u16string(eisa), u"PNP0A03");
  // An odd byte size loses its remainder: 5 bytes hold two characters.
  CHAR16 tiny[3] = {u'#', u'#', u'#'};
  EXPECT_EQ(FormatToWideBuffer(tiny, 5, u"abc"), 1u);
  EXPECT_EQ(tiny[1], 0);
  EXPECT_EQ(tiny[2], u'#');
  // Narrow signed arguments are sign-extended into their slots.
  CHAR8 ascii[32];
  const short minusTwo = -2;
  // %u takes the low 32 bits of the sign-extended -1, hence 4294967295.
  EXPECT_EQ(FormatWithFlags(ascii, sizeof ascii, 0, "%d %ld %u", minusTwo, -3LL, -1), 16u);
  EXPECT_STREQ(ascii, "-2 -3 4294967295");
}

} // namespace
