/*
 * Checks ZeroBytes and CopyBytes by comparing all 64 bytes of a buffer after each call, so a write
 * outside the requested range shows as clearly as a wrong byte inside it. Each case starts from a
 * new ByteArena, whose bytes equal their own offsets. Both functions must also return their
 * destination pointer.
 */
#include "lib/memory/Bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace {

// A guarded buffer: bytes 0..63 hold 0, 1, 2, ... so every move is visible.
struct ByteArena {
  std::array<UINT8, 64> bytes;
  ByteArena() { std::iota(bytes.begin(), bytes.end(), UINT8{0}); }
  UINT8* at(size_t offset) { return bytes.data() + offset; }
};

TEST(ZeroBytes, ZeroesExactlyTheRangeAtAnyAlignment) {
  // The offsets shift the start of the range and the lengths lie on both sides of 8 and 16, where
  // code that works in words changes its path. The furthest range ends at 7 + 31 = 38, so bytes
  // behind it are left to watch.
  for (size_t offset : {0u, 1u, 3u, 7u}) {
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 13u, 16u, 31u}) {
      ByteArena arena;
      EXPECT_EQ(ZeroBytes(arena.at(offset), length), arena.at(offset));
      for (size_t i = 0; i < arena.bytes.size(); ++i) {
        const bool inside = i >= offset && i < offset + length;
        ASSERT_EQ(arena.bytes[i], inside ? 0 : i)
            << "offset " << offset << " length " << length << " byte " << i;
      }
    }
  }
}

struct CopyCase {
  size_t from;
  size_t to;
  size_t length;
};

class CopyBytesTest : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyBytesTest, MovesTheSourceBytesUnchangedAndTouchesNothingElse) {
  const CopyCase c = GetParam();
  ByteArena arena;
  // The expected bytes come from a second arena, because an overlapping copy overwrites part of
  // its own source.
  const ByteArena before;
  EXPECT_EQ(CopyBytes(arena.at(c.to), arena.at(c.from), c.length), arena.at(c.to));
  for (size_t i = 0; i < arena.bytes.size(); ++i) {
    const bool inside = i >= c.to && i < c.to + c.length;
    // For {0, 3, 10}, byte 5 must become the old byte 0 + (5 - 3) = 2, while byte 13 lies past the
    // range and stays 13.
    const UINT8 expected = inside ? before.bytes[c.from + (i - c.to)] : before.bytes[i];
    ASSERT_EQ(arena.bytes[i], expected) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, CopyBytesTest,
                         testing::Values(CopyCase{0, 3, 10},   // overlapping, destination above
                                         CopyCase{3, 0, 10},   // overlapping, destination below
                                         CopyCase{5, 5, 10},   // same range
                                         CopyCase{1, 40, 19},  // disjoint, unaligned words
                                         CopyCase{40, 1, 19},  // disjoint, downwards
                                         CopyCase{2, 9, 30},   // long overlap upwards
                                         CopyCase{9, 2, 30},   // long overlap downwards
                                         CopyCase{4, 20, 0})); // nothing

} // namespace
