#include "devpath/format/TextBuffer.h"

#include <gtest/gtest.h>

#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

class TextBufferTest : public PoolFixture {
protected:
  TextBuffer buffer{};
  void TearDown() override {
    if (buffer.Text != nullptr) {
      Free(buffer.Text);
    }
    PoolFixture::TearDown();
  }
  // Every byte of the block past the text is zero.
  void ExpectZeroTail() {
    const auto* bytes = reinterpret_cast<const UINT8*>(buffer.Text);
    for (UINT64 i = buffer.CharCount * 2; i < buffer.Capacity; ++i) {
      ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
  }
};

TEST_F(TextBufferTest, FirstAppendsSizeTheBlockByTheGrowthRule) {
  ASSERT_NE(AppendFormatted(&buffer, u"%a", "abcde"), nullptr);
  EXPECT_EQ(buffer.Capacity, 24u);
  EXPECT_EQ(buffer.CharCount, 5u);
  EXPECT_EQ(host::AsciiText(buffer.Text), "abcde");
  EXPECT_EQ(pool.BlockSize(buffer.Text), 24u);
  ExpectZeroTail();
}

TEST_F(TextBufferTest, EmptyAppendAllocatesOnlyTheTerminator) {
  ASSERT_NE(AppendFormatted(&buffer, u""), nullptr);
  EXPECT_EQ(buffer.Capacity, 4u);
  EXPECT_EQ(buffer.CharCount, 0u);
  EXPECT_EQ(buffer.Text[0], 0);
}

TEST_F(TextBufferTest, GrowsOnlyWhenTheNextTextDoesNotFit) {
  struct Step {
    const CHAR16* Text;
    UINT64 CharCount;
    UINT64 Capacity;
    bool Reallocates;
  };
  const Step steps[] = {
      {u"0123456789ABC", 13, 56, true},  // zero buffer: (0 + 2 + 26) * 2
      {u"D", 14, 56, false},             // needs 30 bytes
      {u"EFGHIJKLMNOPQ", 27, 56, false}, // needs exactly 56: the terminator fills the block
      {u"R", 28, 62, true},              // needs 58: (27 + 2 + 2) * 2
  };
  for (const Step& step : steps) {
    const CHAR16* before = buffer.Text;
    const UINT64 allocations = pool.Allocations();
    ASSERT_NE(AppendFormatted(&buffer, u"%s", step.Text), nullptr);
    EXPECT_EQ(buffer.CharCount, step.CharCount);
    EXPECT_EQ(buffer.Capacity, step.Capacity);
    EXPECT_EQ(pool.Allocations() - allocations, step.Reallocates ? 1u : 0u);
    if (!step.Reallocates) {
      EXPECT_EQ(buffer.Text, before);
    }
    ExpectZeroTail();
  }
  EXPECT_EQ(host::AsciiText(buffer.Text), "0123456789ABCDEFGHIJKLMNOPQR");
}

TEST_F(TextBufferTest, ReservingAheadDoublesTheBlockAndKeepsTheText) {
  ASSERT_NE(AppendFormatted(&buffer, u"%s", u"0123456789ABC"), nullptr); // 56 bytes
  ASSERT_TRUE(ReserveTextRoom(&buffer, 14));                             // needs exactly 56
  EXPECT_EQ(buffer.Capacity, 56u);
  ASSERT_TRUE(ReserveTextRoom(&buffer, 15)); // needs 58: twice the old block
  EXPECT_EQ(buffer.Capacity, 112u);
  ASSERT_TRUE(ReserveTextRoom(&buffer, 200)); // needs 428: more than twice
  EXPECT_EQ(buffer.Capacity, 428u);
  EXPECT_EQ(buffer.CharCount, 13u);
  EXPECT_EQ(host::AsciiText(buffer.Text), "0123456789ABC");
  ExpectZeroTail();
}

// With geometric growth a piece that fits is written in place by one engine
// pass; one that does not, or may not, is measured and the block at least
// doubled, and the text is the same as with exact growth.
TEST_F(TextBufferTest, GeometricGrowthWritesInPlaceAndAtLeastDoubles) {
  buffer.Growth = TextGrowthGeometric;
  struct Step {
    const CHAR16* Text;
    UINT64 CharCount;
    UINT64 Capacity;
    bool Reallocates;
  };
  const Step steps[] = {
      {u"0123456789ABC", 13, 28, true}, // zero buffer: just the text and its terminator
      {u"D", 14, 56, true},             // needs 30: twice the block
      {u"EFGHIJKLMNOPQ", 27, 56,
       false},                // fills the block: the one pass may have been cut, so measured
      {u"R", 28, 112, true},  // needs 58
      {u"S", 29, 112, false}, // written in place
      {u"T0123456789012345678901234567890123456789012345678901234567890123456789", 100, 224,
       true}, // needs 202: twice the block
      {u"%0123456789012345678901234567890123456789012345678901234567890123456789"
       u"0123456789012345678901234567890123456789012345678901234567890123456789"
       u"0123456789012345678901234567890123456789012345678901234567890123456789",
       311, 624, true}, // needs 624: more than twice
  };
  for (const Step& step : steps) {
    const CHAR16* before = buffer.Text;
    const UINT64 allocations = pool.Allocations();
    ASSERT_NE(AppendFormatted(&buffer, u"%s", step.Text), nullptr);
    EXPECT_EQ(buffer.CharCount, step.CharCount);
    EXPECT_EQ(buffer.Capacity, step.Capacity);
    EXPECT_EQ(pool.BlockSize(buffer.Text), step.Capacity);
    EXPECT_EQ(pool.Allocations() - allocations, step.Reallocates ? 1u : 0u);
    if (!step.Reallocates) {
      EXPECT_EQ(buffer.Text, before);
    }
    EXPECT_EQ(buffer.Text[buffer.CharCount], 0);
  }
  EXPECT_EQ(host::AsciiText(buffer.Text).substr(0, 40), "0123456789ABCDEFGHIJKLMNOPQRST0123456789");
  EXPECT_EQ(host::AsciiText(buffer.Text).size(), 311u);
  EXPECT_EQ(pool.LiveBlocks(), 1u);
}

// A reservation that moves the text keeps it ended by its zero, so the text
// stands as it is when nothing is appended into the room.
TEST_F(TextBufferTest, GeometricReservationKeepsTheTextEnded) {
  buffer.Growth = TextGrowthGeometric;
  ASSERT_TRUE(ReserveTextRoom(&buffer, 10));
  EXPECT_EQ(buffer.CharCount, 0u);
  EXPECT_EQ(buffer.Text[0], 0);
  Free(buffer.Text);
  buffer = TextBuffer{};
  buffer.Growth = TextGrowthGeometric;
  ASSERT_NE(AppendFormatted(&buffer, u"%s", u"abc"), nullptr);
  const CHAR16* before = buffer.Text;
  ASSERT_TRUE(ReserveTextRoom(&buffer, 100));
  EXPECT_NE(buffer.Text, before);
  EXPECT_EQ(buffer.CharCount, 3u);
  EXPECT_EQ(buffer.Text[3], 0);
  EXPECT_EQ(host::AsciiText(buffer.Text), "abc");
}

TEST_F(TextBufferTest, GeometricGrowthThatFailsLeavesTheBufferFailed) {
  buffer.Growth = TextGrowthGeometric;
  ASSERT_NE(AppendFormatted(&buffer, u"%s", u"0123456789ABC"), nullptr);
  pool.FailNthAllocation(1);
  EXPECT_EQ(AppendFormatted(&buffer, u"%s", u"0123456789ABCDEF"), nullptr);
  pool.FailNthAllocation(0);
  EXPECT_TRUE(TextBufferFailed(&buffer));
  EXPECT_EQ(pool.LiveBlocks(), 0u);
  EXPECT_EQ(AppendFormatted(&buffer, u"%s", u"x"), nullptr);
}

TEST_F(TextBufferTest, PiecesJoinInOrderAndConversionsCountWhatTheyWrite) {
  const EFI_GUID guid = {
      0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  AppendFormatted(&buffer, u"Pci(0x%x,0x%x)", 0x1F, 7);
  AppendFormatted(&buffer, u",");
  AppendFormatted(&buffer, u"Pci(0x%x,0x%x)", 0, 1);
  EXPECT_EQ(host::AsciiText(buffer.Text), "Pci(0x1F,0x7),Pci(0x0,0x1)");
  AppendFormatted(&buffer, u"|%g|%a|%s|%lx", &guid, "ascii", u"wide", 0xFEDCBA9876543210ULL);
  EXPECT_EQ(host::AsciiText(buffer.Text),
            "Pci(0x1F,0x7),Pci(0x0,0x1)|8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
            "|ascii|wide|FEDCBA9876543210");
  EXPECT_EQ(buffer.CharCount, 26u + 1 + 36 + 1 + 5 + 1 + 4 + 1 + 16);
}

TEST_F(TextBufferTest, AFailedGrowthFreesTheTextAndLaterAppendsDoNothing) {
  AppendFormatted(&buffer, u"first");
  pool.FailNthAllocation(1);
  EXPECT_EQ(AppendFormatted(&buffer, u"%s", u"a text too long to fit"), nullptr);
  EXPECT_TRUE(TextBufferFailed(&buffer));
  EXPECT_EQ(buffer.Text, nullptr);
  EXPECT_EQ(buffer.CharCount, 0u);
  EXPECT_EQ(pool.LiveBlocks(), 0u);
  // Memory is back, but the buffer stays failed: no partial text reappears.
  EXPECT_EQ(AppendFormatted(&buffer, u"later"), nullptr);
  EXPECT_TRUE(TextBufferFailed(&buffer));
  EXPECT_EQ(pool.LiveBlocks(), 0u);
}

TEST_F(TextBufferTest, AFailedFirstAppendIsFailedToo) {
  pool.FailNthAllocation(1);
  EXPECT_EQ(AppendFormatted(&buffer, u"x"), nullptr);
  EXPECT_TRUE(TextBufferFailed(&buffer));
  const TextBuffer fresh{};
  EXPECT_FALSE(TextBufferFailed(&fresh));
}

} // namespace
} // namespace fmt_test
