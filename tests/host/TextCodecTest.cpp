/*
 * Checks the conversions between UTF-8, UTF-16 code units and hexadecimal text, and the escaping
 * that makes input printable in messages. Most tests run a table of cases through one loop and
 * stream the input or offset, so that a failure names its row. A refused input is judged by the
 * fault it reports as well as by the returned false. Characters are numbered from 1.
 */
#include "host/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace {

TEST(TextCodecTest, Utf8BecomesUcs2OrNamesTheFaultyCharacter) {
  const struct {
    std::string utf8;
    std::u16string ucs2;
    Utf8Problem::Kind problem;
    size_t character;
    // Zero-based offset of the faulty sequence's first byte. In "a\xc3\x28" the bad byte is at 2,
    // but the fault is reported at 1, where the sequence starts.
    size_t byte;
  } cases[] = {
      {"Pci(0,0)", u"Pci(0,0)", Utf8Problem::None, 0, 0},
      {"\\caf\xc3\xa9\xe2\x82\xac\xef\xbf\xbf", u"\\caf\u00e9\u20ac\uffff", Utf8Problem::None, 0,
       0},
      // A character above U+FFFF becomes a surrogate pair and counts as one.
      {"ab\xf0\x9f\x98\x80", u"ab\xd83d\xde00", Utf8Problem::None, 0, 0},
      {"\xf0\x9f\x98\x80\xff", u"", Utf8Problem::InvalidUtf8, 2, 4},
      {"a\xff", u"", Utf8Problem::InvalidUtf8, 2, 1},
      {"a\xc3", u"", Utf8Problem::InvalidUtf8, 2, 1},            // cut short
      {"a\xc3\x28", u"", Utf8Problem::InvalidUtf8, 2, 1},        // bad continuation
      {"\xc0\xaf", u"", Utf8Problem::InvalidUtf8, 1, 0},         // overlong '/'
      {"\xe0\x80\xaf", u"", Utf8Problem::InvalidUtf8, 1, 0},     // overlong '/'
      {"x\xed\xa0\x80", u"", Utf8Problem::InvalidUtf8, 2, 1},    // encoded surrogate
      {"\xf4\x90\x80\x80", u"", Utf8Problem::InvalidUtf8, 1, 0}, // past U+10FFFF
      {std::string("a\0b", 3), u"", Utf8Problem::NulCharacter, 2, 1},
  };
  for (const auto& c : cases) {
    std::u16string ucs2;
    Utf8Problem problem;
    EXPECT_EQ(Utf8ToUcs2(c.utf8, &ucs2, &problem), c.problem == Utf8Problem::None) << c.utf8;
    EXPECT_EQ(problem.Problem, c.problem) << c.utf8;
    if (c.problem == Utf8Problem::None) {
      EXPECT_EQ(ucs2, c.ucs2) << c.utf8;
      EXPECT_EQ(Ucs2ToUtf8(ucs2), c.utf8);
    } else {
      EXPECT_EQ(problem.Character, c.character) << c.utf8;
      EXPECT_EQ(problem.Byte, c.byte) << c.utf8;
    }
  }
}

TEST(TextCodecTest, Ucs2SurrogatesAndHex) {
  EXPECT_EQ(Ucs2ToUtf8(u"\xd83d\xde00"), "\xf0\x9f\x98\x80");
  // An unpaired high surrogate becomes U+FFFD and the character after it survives. The expected
  // literal is split because a hex escape takes in every hex digit that follows, here the "a".
  EXPECT_EQ(Ucs2ToUtf8(std::u16string(1, u'\xd83d') + u"a"), "\xef\xbf\xbd"
                                                             "a");
  const unsigned char bytes[] = {0x00, 0x7f, 0xa0, 0xff};
  EXPECT_EQ(BytesToHex(bytes, sizeof bytes), "007fa0ff");
}

TEST(TextCodecTest, HexBecomesBytesOrNamesTheFault) {
  const struct {
    std::string hex;
    bool ok;
    std::vector<std::uint8_t> bytes;
    std::string error;
  } cases[] = {
      {"007FaB", true, {0x00, 0x7f, 0xab}, ""},
      {" 01\t02\r\n 03 ", true, {0x01, 0x02, 0x03}, ""},
      {"", true, {}, ""},
      {"01g1", false, {}, "not a hexadecimal digit 'g' at character 3"},
      {"0\x07", false, {}, "not a hexadecimal digit '\\x07' at character 2"},
      {"01\xc3\xa9", false, {}, "not a hexadecimal digit '\xc3\xa9' at character 3"},
      {"010", false, {}, "odd number of hexadecimal digits"},
  };
  for (const auto& c : cases) {
    // The old content shows that success replaces the vector rather than appending: the empty
    // input must leave it empty.
    std::vector<std::uint8_t> bytes = {0xee};
    std::string error;
    EXPECT_EQ(HexToBytes(c.hex, &bytes, &error), c.ok) << c.hex;
    EXPECT_EQ(error, c.error) << c.hex;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.hex;
    }
  }
}

TEST(TextCodecTest, CharacterNumbersCountAPairOnce) {
  const std::u16string text = u"a\xd83d\xde00"
                              u"b\xdc00\xd800";
  // Each number is one more than the characters begun before the offset. Offset 2 lies inside the
  // pair, after "a" and the pair's first half, so it gives 3, as does offset 3. The two surrogates
  // at the end are in the wrong order for a pair and count singly.
  const size_t numbers[] = {1, 2, 3, 3, 4, 5, 6};
  for (size_t offset = 0; offset <= text.size(); ++offset) {
    EXPECT_EQ(CharacterNumber(text, offset), numbers[offset]) << offset;
  }
}

TEST(TextCodecTest, MessagesShowInputEscapedAndCut) {
  const struct {
    std::string input;
    // Counts input characters, not output: with 2, two control characters come out as eight
    // characters before the dots.
    size_t limit;
    std::string shown;
  } cases[] = {
      {"Pci(0,0)", EchoLimit, "Pci(0,0)"},
      {"a\x07"
       "b\x1b\x7f",
       EchoLimit, "a\\x07b\\x1b\\x7f"},
      {"\r\n\t", EchoLimit, "\\x0d\\x0a\\x09"},
      {"caf\xc3\xa9 \xe2\x82\xac", EchoLimit, "caf\xc3\xa9 \xe2\x82\xac"},
      {"\xc2\x85\xe2\x80\xae\xef\xbb\xbf", EchoLimit, "\\u0085\\u202e\\ufeff"},
      // Bidirectional controls, zero-width and other invisible characters,
      // one beyond U+FFFF; the characters next to them stand as they are.
      {"\xd8\x9c\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8b\xe2\x80\x8f\xe2\x80\xaa", EchoLimit,
       "\\u061c\\u2066\\u2069\\u200b\\u200f\\u202a"},
      {"\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xb0", EchoLimit,
       "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xb0"},
      {"a\xf3\xa0\x81\x81"
       "b\xe3\x85\xa4\xef\xb8\x8f",
       EchoLimit, "a\\U000e0041b\\u3164\\ufe0f"},
      {"a\xff\xc3", EchoLimit, "a\\xff\\xc3"},
      {"abcdef", 3, "abc..."},
      {"abc", 3, "abc"},
      {"\x01\x02\x03\x04", 2, "\\x01\\x02..."},
      {std::string(100, 'N'), EchoLimit, std::string(60, 'N') + "..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeForMessage(c.input, c.limit), c.shown) << c.input;
  }
  EXPECT_EQ(QuoteForMessage(u"Pc\x07i"), "\"Pc\\x07i\"");
  // Text printed whole: a backslash doubled, so that each escape reads back.
  EXPECT_EQ(EscapeUntrustedText("a\\b\xe2\x80\xae[c\x09"), "a\\\\b\\u202e[c\\x09");
  EXPECT_EQ(EscapeUntrustedText("[a]", "[]"), "\\x5ba\\x5d");
  // Sixty characters fit; one more brings the dots inside the quotes and the full count after
  // them.
  EXPECT_EQ(QuoteForMessage(std::u16string(60, u'N')), "\"" + std::string(60, 'N') + "\"");
  EXPECT_EQ(QuoteForMessage(std::u16string(61, u'N')),
            "\"" + std::string(60, 'N') + "...\" (61 characters)");
  // 61 pairs are 122 code units, yet the count reported is 61 and the cut falls between pairs.
  std::u16string pairs;
  for (int i = 0; i < 61; ++i) {
    pairs += u"\xd83d\xde00";
  }
  std::string smiles;
  for (int i = 0; i < 60; ++i) {
    smiles += "\xf0\x9f\x98\x80";
  }
  EXPECT_EQ(QuoteForMessage(pairs), "\"" + smiles + "...\" (61 characters)");
  // Only the first character is returned, with all its bytes; an invalid first byte is escaped
  // alone.
  EXPECT_EQ(EscapeFirstCharacter("\xc3\xa9x"), "\xc3\xa9");
  EXPECT_EQ(EscapeFirstCharacter("\x07x"), "\\x07");
  EXPECT_EQ(EscapeFirstCharacter("\xffx"), "\\xff");
}

} // namespace
} // namespace host
