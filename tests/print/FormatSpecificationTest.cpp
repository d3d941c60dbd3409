// The parser alone: what one format element reads into a FormatSpecification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/FormatSpecification.h"

namespace {

// One row of the table: the input text and slots, then what the parser should leave behind. A
// conversion of 0 means the text ended before a conversion character.
struct SpecificationCase {
  std::string text; // the characters after the %
  std::vector<UINT64> slots;
  UINTN flags;
  UINT64 width;
  UINT64 precision;
  ArgumentLength length;
  UINT32 conversion;
  // Leaves out the terminating zero, so "5" takes 1 and the empty text takes 0.
  size_t consumed; // characters of text the element takes
  UINTN slotsTaken;
};

constexpr ArgumentLength Default = ArgumentLength::Default;
constexpr ArgumentLength Long = ArgumentLength::Long;
// Serves both as a slot holding -1 and as the precision expected when the digits overflow 64 bits.
constexpr UINT64 Minus1 = ~0ULL;

TEST(ParseSpecification, ReadsFlagsWidthPrecisionLengthAndConversion) {
  // A zero ahead of the width digits is a flag, so 08 gives FlagZeroFill and width 8, while the
  // zero in 10 is a digit. A later precision replaces an earlier one: 2.4.6 ends at 6. Twenty
  // nines do not fit in 64 bits: as a width they leave 0 without FlagWidthGiven, as a precision
  // they give all ones with FlagPrecisionGiven. LF CR and CR LF each read as one '\n' over two
  // characters.
  const SpecificationCase cases[] = {
      {"d", {}, 0, 0, 1, Default, 'd', 1, 0},
      {"-+ ,ld",
       {},
       FlagLeftJustify | FlagPlusPrefix | FlagSpacePrefix | FlagCommaGroups,
       0,
       1,
       Long,
       'd',
       6,
       0},
      {"08.3Lx", {}, FlagZeroFill | FlagWidthGiven | FlagPrecisionGiven, 8, 3, Long, 'x', 6, 0},
      {"5-d", {}, FlagLeftJustify | FlagWidthGiven, 5, 1, Default, 'd', 3, 0},
      {"2.4.6d", {}, FlagWidthGiven | FlagPrecisionGiven, 2, 6, Default, 'd', 6, 0},
      {".0a", {}, FlagPrecisionGiven, 0, 0, Default, 'a', 3, 0},
      {".s", {}, FlagPrecisionGiven, 0, 1, Default, 's', 2, 0},
      {"*.*s", {7, 3}, FlagWidthGiven | FlagPrecisionGiven, 7, 3, Default, 's', 4, 2},
      {"0*d", {Minus1}, FlagZeroFill, 0, 1, Default, 'd', 3, 1},
      {"10.05d", {}, FlagWidthGiven | FlagPrecisionGiven, 10, 5, Default, 'd', 6, 0},
      {"99999999999999999999d", {}, 0, 0, 1, Default, 'd', 21, 0},
      {".99999999999999999999d", {}, FlagPrecisionGiven, 0, Minus1, Default, 'd', 22, 0},
      {"%", {}, 0, 0, 1, Default, '%', 1, 0},
      {"#x", {}, 0, 0, 1, Default, '#', 1, 0},
      {"5", {}, FlagWidthGiven, 5, 1, Default, 0, 1, 0},
      {"", {}, 0, 0, 1, Default, 0, 0, 0},
      {"\nx", {}, 0, 0, 1, Default, '\n', 1, 0},
      {"\n\rx", {}, 0, 0, 1, Default, '\n', 2, 0},
      {"\r\nx", {}, 0, 0, 1, Default, '\n', 2, 0},
      {"\rx", {}, 0, 0, 1, Default, '\r', 1, 0},
  };
  for (const SpecificationCase& c : cases) {
    SCOPED_TRACE("%" + c.text);
    ArgumentCursor cursor{ArgumentList{c.slots.data(), c.slots.size()}, 0};
    // Precision starts at 1, which rows such as "d" and ".s" expect to find unchanged.
    FormatSpecification spec = FreshSpecification();
    const UINT8* text = reinterpret_cast<const UINT8*>(c.text.c_str());
    const UINT8* end = ParseSpecification(text, spec, cursor);
    EXPECT_EQ(spec.Flags, c.flags);
    EXPECT_EQ(spec.Width, c.width);
    EXPECT_EQ(spec.Precision, c.precision);
    EXPECT_EQ(spec.Length, c.length);
    EXPECT_EQ(spec.Conversion, c.conversion);
    EXPECT_EQ(static_cast<size_t>(end - text), c.consumed);
    EXPECT_EQ(cursor.Next, c.slotsTaken);
  }
}

// The parser runs at compile time too: the argument check depends on it.
struct NoArguments {
  // A * therefore reads 0, which still counts as a given width, unlike the -1 slot in the table.
  constexpr UINT64 Take() { return 0; }
};

// Evaluated inside static_assert, so the build breaks if the parser can no longer run in a
// constant expression. It also covers char16_t text.
constexpr FormatSpecification ParsedAtCompileTime(const char16_t* text) {
  NoArguments none;
  FormatSpecification spec = FreshSpecification();
  ParseSpecification(text, spec, none);
  return spec;
}

static_assert(ParsedAtCompileTime(u"-08lX").Conversion == 'X');
static_assert(ParsedAtCompileTime(u"-08lX").Width == 8);
static_assert(ParsedAtCompileTime(u"-08lX").Flags ==
              (FlagLeftJustify | FlagZeroFill | FlagWidthGiven));
static_assert(ParsedAtCompileTime(u"*d").Flags == FlagWidthGiven);
static_assert(ParsedAtCompileTime(u".7s").Precision == 7);

} // namespace
