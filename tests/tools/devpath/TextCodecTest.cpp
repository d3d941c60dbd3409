/*
 * Checks conversion between UTF-8 and 16-bit text in both directions, and the hex form of bytes.
 * Valid text must survive the round trip, while faulty text must report its kind and place.
 */
#include "tools/devpath/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace devpath_tool {
namespace {

// Character counts from 1 and Byte from 0, both at the start of the faulty sequence: after "ab"
// the four-byte character is character 3 at byte 2. The NUL case passes its length, since a plain
// literal would end at the zero.
TEST(TextCodecTest, Utf8BecomesUcs2OrNamesTheFaultyCharacter) {
  const struct {
    std::string utf8;
    std::u16string ucs2;
    Utf8Problem::Kind problem;
    size_t character;
    size_t byte;
  } cases[] = {
      {"Pci(0,0)", u"Pci(0,0)", Utf8Problem::None, 0, 0},
      {"\\caf\xc3\xa9\xe2\x82\xac\xef\xbf\xbf", u"\\caf\u00e9\u20ac\uffff", Utf8Problem::None, 0,
       0},
      {"ab\xf0\x9f\x98\x80", u"", Utf8Problem::OutsideBmp, 3, 2},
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
  // A surrogate pair joins into U+1F600, although the other direction refuses that character as
  // outside the BMP.
  EXPECT_EQ(Ucs2ToUtf8(u"\xd83d\xde00"), "\xf0\x9f\x98\x80");
  // A lone surrogate becomes U+FFFD and the next character is kept. The literal is split because
  // "a" is a hex digit and would extend the \xbd escape.
  EXPECT_EQ(Ucs2ToUtf8(std::u16string(1, u'\xd83d') + u"a"), "\xef\xbf\xbd"
                                                             "a");
  const unsigned char bytes[] = {0x00, 0x7f, 0xa0, 0xff};
  EXPECT_EQ(BytesToHex(bytes, sizeof bytes), "007fa0ff");
}

} // namespace
} // namespace devpath_tool
