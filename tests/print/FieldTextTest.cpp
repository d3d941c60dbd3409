// The converter alone: what a parsed format element and its slot become,
// before anything is written.
#include <gtest/gtest.h>

#include <string>

#include "print/FieldText.h"

namespace {

// Parses text, which starts just after the percent sign, as an ASCII format element. star is the
// one slot in the list, so it is what a '*' in the element would read.
FormatSpecification Parsed(const char* text, UINT64 star = 0) {
  UINT64 slots[] = {star};
  ArgumentCursor cursor{ArgumentList{slots, 1}, 0};
  FormatSpecification spec = FreshSpecification();
  ParseSpecification(reinterpret_cast<const UINT8*>(text), spec, cursor);
  return spec;
}

// Collects the digits through two callbacks, one for a single character and one for two decimal
// digits at once. The text is sized by the counted Length and filled with '?', so a count larger
// than the digits produced leaves a visible '?'.
std::string Digits(const NumberText& number) {
  std::string text(number.Length, '?');
  ProduceNumberDigits(
      number, [&](UINTN offset, CHAR8 character) { text[offset] = character; },
      [&](UINTN offset, UINTN pair) {
        // The table holds two characters per value, so pair 42 reads entries 84 and 85, '4' and
        // '2'.
        text[offset] = DecimalPairTable.Characters[2 * pair];
        text[offset + 1] = DecimalPairTable.Characters[2 * pair + 1];
      });
  return text;
}

struct NumberCase {
  const char* spec;
  UINT64 slot;
  CHAR8 prefix;
  std::string digits;
  UINT64 precision; // the least content width, prefix included
};

TEST(ConvertNumber, SignPrefixDigitsAndContentWidth) {
  // A width raises the content width where zeros fill it: 05d gives 5, but -05d and ,06d stay at
  // 1. With 8.5d and -42 the sign comes on top of five digits, giving 6. Without l, d takes the
  // low 32 bits, so 0x1FFFFFFFF is -1.
  const NumberCase cases[] = {
      {"d", 42, 0, "42", 1},
      {"d", 0x1FFFFFFFFull, '-', "1", 2},
      {"ld", 0x8000000000000000ull, '-', "9223372036854775808", 2},
      {"u", ~0ULL, 0, "4294967295", 1},
      {"+u", 5, 0, "5", 1},
      {"+x", 31, '+', "1F", 2},
      {"x", 0 - 16ULL, 0, "FFFFFFF0", 1},
      {"p", 0x1234, 0, "1234", 1},
      {"16p", 0x1234, 0, "1234", 16},
      {"+ p", 7, 0, "7", 1},
      {"05d", 42, 0, "42", 5},
      {"-05d", 42, 0, "42", 1},
      {"8.5d", 0 - 42ULL, '-', "42", 6},
      {".0d", 0, 0, "", 0},
      {"+.0d", 0, '+', "", 1},
      {",d", 1234567, 0, "1,234,567", 1},
      {",06d", 1000, 0, "1,000", 1},
      {",.5d", 42, 0, "42", 1},
      {",lu", 18446744073709551615ULL, 0, "18,446,744,073,709,551,615", 1},
      {",x", 0x123456, 0, "123456", 1},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string("%") + c.spec);
    const FormatSpecification spec = Parsed(c.spec);
    const FieldText field = ConvertNumber(spec, TraitsOfConversion(spec.Conversion), c.slot);
    EXPECT_EQ(field.Kind, FieldKind::Number);
    EXPECT_EQ(field.Number.Prefix, c.prefix);
    EXPECT_EQ(Digits(field.Number), c.digits);
    EXPECT_EQ(field.Length, c.digits.size() + (c.prefix != 0 ? 1 : 0));
    EXPECT_EQ(field.Precision, c.precision);
  }
}

TEST(ConvertString, ArgumentTextsAreMeasuredOnlyUpToTheirLimit) {
  const UINT8 ascii[] = "abcdef";
  const CHAR16 wide[] = u"abcdef";
  // With no precision given, Length is just the limit TextBound, and the kind says that the end is
  // still unknown. MeasureFieldText then finds the terminator and replaces both.
  FieldText plain = ConvertString(Parsed("a"), reinterpret_cast<UINTN>(ascii), false);
  EXPECT_EQ(plain.Kind, FieldKind::AsciiString);
  EXPECT_EQ(plain.Length, TextBound);
  EXPECT_EQ(plain.Precision, 0u);
  MeasureFieldText(plain);
  EXPECT_EQ(plain.Kind, FieldKind::AsciiText);
  EXPECT_EQ(plain.Length, 6u);

  FieldText cut = ConvertString(Parsed(".2s"), reinterpret_cast<UINTN>(wide), true);
  MeasureFieldText(cut);
  EXPECT_EQ(cut.Kind, FieldKind::WideText);
  EXPECT_EQ(cut.Length, 2u);
  EXPECT_EQ(cut.Precision, 2u);

  // The replacement for a null pointer is ASCII text even in a wide conversion, so its characters
  // must be read by the field's Kind, not by the format letter.
  FieldText null = ConvertString(Parsed("s"), 0, true);
  MeasureFieldText(null);
  EXPECT_EQ(null.Kind, FieldKind::AsciiText);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(null.Text), null.Length), "<null string>");
}

TEST(ConvertOther, CharactersLineBreaksAndTheFormatsEnd) {
  struct OtherCase {
    const char* spec;
    UINT64 slot;
    std::u16string text;
    UINT64 precision;
  };
  // A zero character gives no text but keeps precision 1, which pads it to one space in print. A
  // line feed becomes two characters, and .1 cuts them to the carriage return. The element "5"
  // ends before a conversion letter and yields nothing.
  const OtherCase cases[] = {
      {"c", 0x10041, u"A", 1}, {"c", 0, u"", 1},      {".0c", 0x41, u"", 0}, {"%", 0, u"%", 1},
      {"\n", 0, u"\r\n", 1},   {".1\n", 0, u"\r", 1}, {"\r", 0, u"\r", 1},   {"5", 0, u"", 0},
      {"r", 0, u"Success", 1}, {".3r", 6, u"000", 3},
  };
  for (const OtherCase& c : cases) {
    SCOPED_TRACE(std::string("%") + c.spec);
    UINT64 slots[] = {c.slot};
    ArgumentCursor cursor{ArgumentList{slots, 1}, 0};
    FieldStorage storage;
    const FieldText field = ConvertOther(Parsed(c.spec), cursor, storage);
    std::u16string text;
    for (UINT64 i = 0; i < field.Length; ++i) {
      // Wide text is read bytewise, low byte first, so 'A' stored as 41 00 becomes 0x0041.
      text += field.Kind == FieldKind::WideText
                  ? static_cast<char16_t>(field.Text[2 * i] | field.Text[2 * i + 1] << 8)
                  : static_cast<char16_t>(field.Text[i]);
    }
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(field.Precision, c.precision);
  }
}

} // namespace
