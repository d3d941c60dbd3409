/*
 * Checks that the bounded length is the smaller of text length and bound, that null text counts as
 * empty, and that characters at or past the bound are not read.
 */
#include "lib/text/TextLength.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct LengthCase {
  const CHAR16* text;
  UINTN bound;
  UINTN expected;
};

TEST(TextLengthBounded, IsTheSmallerOfLengthAndBound) {
  const LengthCase cases[] = {
      {u"hello", 5, 5}, {u"hello", 6, 5}, {u"hello", 1000, 5}, {u"hello", 3, 3}, {u"hello", 1, 1},
      {u"", 5, 0},      {u"", 1, 0},      {nullptr, 5, 0},     {u"hello", 0, 0},
  };
  for (const LengthCase& c : cases) {
    EXPECT_EQ(TextLengthBounded(c.text, c.bound), c.expected)
        << "bound " << c.bound << (c.text == nullptr ? " null" : "");
  }
}

TEST(TextLengthBounded, ReadsNothingAtOrBeyondTheBound) {
  // An exactly sized array without a terminator: the sanitizer build fails
  // on any read past its end.
  constexpr UINTN Count = 7;
  std::unique_ptr<CHAR16[]> text(new CHAR16[Count]);
  for (UINTN i = 0; i < Count; ++i) {
    text[i] = u'x';
  }
  EXPECT_EQ(TextLengthBounded(text.get(), Count), Count);
  // None of the seven characters is a terminator, so only the bound can end the count at 4.
  EXPECT_EQ(TextLengthBounded(text.get(), 4), 4u);
}

} // namespace
