// The writer alone: fields, plain runs and strings into a bounded buffer,
// and the counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/FormatOutput.h"

namespace {

// A 1-byte output of room characters (and its terminator slot) in a fenced
// buffer.
struct SmallOutput {
  // End lies at room, so the byte there is the terminator slot and the eight after it are the
  // fence. output points into bytes, so the vector must not be resized, and a copy of this struct
  // would still write to the first one's buffer.
  explicit SmallOutput(size_t room) : bytes(room + 9, '#') {
    output = BoundedOutput<1>{bytes.data(), bytes.data() + room};
  }
  std::string Written() const {
    return std::string(bytes.begin(), bytes.begin() + (output.Position - bytes.data()));
  }
  std::vector<UINT8> bytes;
  BoundedOutput<1> output{};
};

// Builds a specification without the parser. The flags are added with |= after the width, so bits
// set by the two calls before it are kept.
FormatSpecification Spec(UINTN flags, UINT64 width) {
  FormatSpecification spec = FreshSpecification();
  SetFieldCount(spec, width);
  spec.Flags |= flags;
  return spec;
}

// length counts digits and commas but not the prefix, so 1234567 grouped is 9. It is taken as
// given, and a caller must pass the right count for the style.
FieldText Number(UINT64 magnitude, UINTN length, CHAR8 prefix, NumberStyle style) {
  FieldText field{};
  field.Kind = FieldKind::Number;
  field.Number = NumberText{magnitude, length, prefix, style};
  field.Length = length + (prefix != 0 ? 1 : 0);
  field.Precision = field.Length;
  return field;
}

struct FieldCase {
  FormatSpecification spec;
  FieldText field;
  UINT64 precision;
  size_t room;
  std::string expected;
};

TEST(BoundedOutput, WritesFieldsInOrderAndStopsAtTheEnd) {
  const UINT8 text[] = "abcdef";
  // In the first case precision 5 covers the sign, so -42 becomes "-0042" and width 6 adds one
  // space. The third text from the end has 3 letters, precision 5 and width 8: three spaces from
  // the width and two from the precision. Where room runs out, the field just stops, as in "1,23".
  const FieldCase cases[] = {
      {Spec(0, 6), Number(42, 2, '-', NumberStyle::Decimal), 5, 16, " -0042"},
      {Spec(FlagLeftJustify, 6), Number(42, 2, 0, NumberStyle::Decimal), 0, 16, "42    "},
      {Spec(0, 0), Number(1234567, 9, 0, NumberStyle::GroupedDecimal), 0, 16, "1,234,567"},
      {Spec(0, 0), Number(0xBEEF, 4, '+', NumberStyle::Hexadecimal), 0, 16, "+BEEF"},
      {Spec(0, 0), Number(1234567, 9, 0, NumberStyle::GroupedDecimal), 0, 4, "1,23"},
      {Spec(0, 8), Number(42, 2, 0, NumberStyle::Decimal), 0, 7, "      4"},
      {Spec(0, 8), TextField(FieldKind::AsciiText, text, 3, 5), 5, 16, "     abc"},
      {Spec(FlagLeftJustify, 5), TextField(FieldKind::AsciiText, text, 2, 0), 0, 16, "ab   "},
      {Spec(0, 0), TextField(FieldKind::AsciiText, text, 6, 0), 0, 3, "abc"},
  };
  for (const FieldCase& c : cases) {
    SmallOutput small(c.room);
    // The layout needs a precision no smaller than the field's own, so a 0 in the table stands for
    // the field's value: in the second case 2, the digit count.
    const UINT64 precision = c.precision > c.field.Precision ? c.precision : c.field.Precision;
    small.output.PutField(c.spec, c.field, LayOutField(c.spec, precision, c.field.Length));
    EXPECT_EQ(small.Written(), c.expected);
    EXPECT_TRUE(small.output.Position <= small.output.End);
    EXPECT_EQ(small.bytes[c.room], '#') << "the terminator slot stays free";
  }
}

TEST(BoundedOutput, PlainRunsAndStringsStopAtTheirEndOrTheRoom) {
  const UINT8 format[] = "plain%d";
  SmallOutput wide(16);
  // The returned pointer is where the run stopped: at the percent sign, or at the first character
  // that found no room.
  EXPECT_EQ(wide.output.PutPlainRun(format), format + 5);
  EXPECT_EQ(wide.Written(), "plain");
  SmallOutput narrow(3);
  EXPECT_EQ(narrow.output.PutPlainRun(format), format + 3);
  EXPECT_TRUE(narrow.output.Full());

  const UINT8 text[] = "abcdefghij";
  SmallOutput room(6);
  // An unmeasured string can end in three ways, tried here in turn: by the room (6), by its length
  // limit (4), and by its terminator, where the limit of 100 is longer than the text.
  room.output.PutStringUntilZero(TextField(FieldKind::AsciiString, text, 100, 0));
  EXPECT_EQ(room.Written(), "abcdef");
  SmallOutput limit(16);
  limit.output.PutStringUntilZero(TextField(FieldKind::AsciiString, text, 4, 0));
  EXPECT_EQ(limit.Written(), "abcd");
  SmallOutput zero(16);
  zero.output.PutStringUntilZero(TextField(FieldKind::AsciiString, text, 100, 0));
  EXPECT_EQ(zero.Written(), "abcdefghij");
}

TEST(BoundedOutput, WideOutputStoresLittleEndianUnits) {
  std::vector<UINT8> bytes(16, 0xAB);
  // Twelve bytes are room for six characters; the four digits take eight, and the two bytes after
  // them must keep their 0xAB.
  BoundedOutput<2> output{bytes.data(), bytes.data() + 12};
  const FormatSpecification spec = Spec(0, 0);
  output.PutField(spec, Number(1234, 4, 0, NumberStyle::Decimal), LayOutField(spec, 0, 4));
  const std::vector<UINT8> expected = {'1', 0, '2', 0, '3', 0, '4', 0, 0xAB, 0xAB};
  EXPECT_EQ(std::vector<UINT8>(bytes.begin(), bytes.begin() + 10), expected);
}

TEST(CountingOutput, CountsWhatAFieldWouldTakeAndSaturates) {
  CountingOutput counter{0};
  const FormatSpecification spec = Spec(0, 8);
  // The content is 5 wide, sign and zeros included, so the width of 8 decides the count.
  counter.PutField(spec, Number(42, 2, '-', NumberStyle::Decimal), LayOutField(spec, 5, 3));
  EXPECT_EQ(counter.Count, 8u);
  const UINT8 format[] = "abc%";
  EXPECT_EQ(counter.PutPlainRun(format), format + 3);
  EXPECT_EQ(counter.Count, 11u);
  // 11 plus CountMax - 5 passes the maximum by 6, and the count must stay at CountMax instead of
  // wrapping to a small number.
  counter.Add(CountMax - 5);
  EXPECT_EQ(counter.Count, CountMax);
}

} // namespace
