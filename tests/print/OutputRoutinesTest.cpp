/*
 * Checks two low-level text routines at their limits. RepeatOutputChar must stop at the end
 * pointer and return the position after its last write; AsciiTextLength must stop counting once a
 * text exceeds TextBound.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lib/text/TextLength.h"
#include "print/Format.h"

namespace {

struct RepeatCase {
  INT64 count;
  UINTN room; // bytes between position and end
  UINTN characterSize;
  UINTN written; // bytes written
};

TEST(RepeatOutputChar, WritesWholeCharactersOnlyBeforeTheEnd) {
  // The count is cut to the whole characters that fit: 5 two-byte characters in 4 bytes write 4,
  // and 2 in 3 bytes write only 2, leaving the odd byte alone. Zero and negative counts write
  // nothing.
  const RepeatCase cases[] = {
      {3, 8, 1, 3}, {3, 8, 2, 6},  {5, 3, 1, 3}, {5, 4, 2, 4},
      {0, 8, 1, 0}, {-1, 8, 2, 0}, {3, 0, 1, 0}, {INT64(1) << 40, 6, 2, 6},
      {2, 3, 2, 2},
  };
  for (const RepeatCase& c : cases) {
    std::vector<UINT8> bytes(16, 0xAB);
    // Starting two bytes in leaves filler on both sides to reveal stray writes.
    UINT8* position = bytes.data() + 2;
    UINT8* after = RepeatOutputChar(position, position + c.room, c.count, 0x1234, c.characterSize);
    EXPECT_EQ(after - position, static_cast<ptrdiff_t>(c.written)) << "count " << c.count;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = i >= 2 && i < 2 + c.written;
      // 0x1234 has two different halves: one-byte output keeps 0x34, two-byte output stores 0x34
      // and then 0x12.
      const UINT8 expected = !inside                                    ? 0xAB
                             : c.characterSize == 1 || (i - 2) % 2 == 0 ? 0x34
                                                                        : 0x12;
      EXPECT_EQ(bytes[i], expected) << "count " << c.count << " byte " << i;
    }
  }
}

TEST(AsciiTextLength, CountsUpToTheBoundAndReportsLongerTexts) {
  EXPECT_EQ(AsciiTextLength(nullptr), 0u);
  EXPECT_EQ(AsciiTextLength(""), 0u);
  EXPECT_EQ(AsciiTextLength("abc"), 3u);
  // Exactly TextBound + 1 bytes without a terminator: the sanitizer build
  // fails on a read past them.
  std::unique_ptr<CHAR8[]> text(new CHAR8[TextBound + 1]);
  std::memset(text.get(), 'a', TextBound + 1);
  EXPECT_EQ(AsciiTextLength(text.get()), TextBound + 1);
  // A terminator at index TextBound gives the longest length still told apart from "too long".
  text[TextBound] = 0;
  EXPECT_EQ(AsciiTextLength(text.get()), TextBound);
}

} // namespace
