/*
 * Checks the tables that drive node formatting, then the routines reached through them. The first
 * tests read the tables directly: row order, closing zero entries and the lookup result for a
 * missing row. The FormatterLimits tests go through FormatDevicePathNode, with nodes at and just
 * below each row's minimum length and nodes that have no row, which must fall back to the generic
 * text. They use the pool fixture, so a text that is not freed fails the test.
 */
#include "devpath/format/NodeFormatterTable.h"
#include "devpath/format/FormatHardwareAcpiVendor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

TEST(NodeFormatterTable, HasTheRowsInOrderAndEndsWithAZeroEntry) {
  const std::pair<int, int> rows[] = {
      {1, 1},  {1, 2},  {1, 3},  {1, 4},  {1, 5},  {1, 6},  {2, 1},  {2, 2},  {2, 3},   {3, 1},
      {3, 2},  {3, 3},  {3, 21}, {3, 22}, {3, 23}, {3, 25}, {3, 26}, {3, 29}, {3, 4},   {3, 5},
      {3, 16}, {3, 17}, {3, 15}, {3, 18}, {3, 6},  {3, 11}, {3, 12}, {3, 13}, {3, 9},   {3, 14},
      {3, 10}, {3, 19}, {3, 20}, {3, 31}, {3, 24}, {3, 27}, {3, 28}, {3, 30}, {4, 1},   {4, 2},
      {4, 3},  {4, 5},  {4, 4},  {4, 7},  {4, 6},  {4, 8},  {4, 9},  {5, 1},  {0x7F, 1}};
  // The loop indexes this list up to NodeFormatterCount, so a row added to or removed from the
  // table stops the build until the list matches.
  static_assert(std::size(rows) == NodeFormatterCount);
  for (size_t i = 0; i < NodeFormatterCount; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(NodeFormatterTable[i].Type, rows[i].first);
    EXPECT_EQ(NodeFormatterTable[i].SubType, rows[i].second);
    EXPECT_NE(NodeFormatterTable[i].Routine, nullptr);
  }
  // The zero entry sits at index NodeFormatterCount, so the array has one element more than the
  // count.
  EXPECT_EQ(NodeFormatterTable[NodeFormatterCount].Type, 0);
  EXPECT_EQ(NodeFormatterTable[NodeFormatterCount].SubType, 0);
  EXPECT_EQ(NodeFormatterTable[NodeFormatterCount].Routine, nullptr);
  // The three vendor rows share one routine.
  EXPECT_EQ(NodeFormatterTable[3].Routine, &FormatVendor);
  EXPECT_EQ(NodeFormatterTable[30].Routine, &FormatVendor);
  EXPECT_EQ(NodeFormatterTable[40].Routine, &FormatVendor);
  // A lookup without a match returns NodeFormatterCount, the index of the zero entry, so callers
  // must compare with it before using the row. The end of a whole path (0x7F, 0xFF) has no row,
  // although the end of an instance (0x7F, 1) has one.
  EXPECT_EQ(FindNodeFormatter(3, 7), NodeFormatterCount);
  EXPECT_EQ(FindNodeFormatter(0x7F, 0xFF), NodeFormatterCount);
}

TEST(NodeTypeNameTable, NamesTheFiveTypesThenEnds) {
  const char* names[] = {"HardwarePath", "AcpiPath", "Msg", "MediaPath", "BbsPath"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(NodeTypeNameTable[i].Type, i + 1);
    EXPECT_EQ(host::AsciiText(NodeTypeNameTable[i].Name), names[i]);
  }
  EXPECT_EQ(NodeTypeNameTable[5].Type, 0);
  EXPECT_EQ(NodeTypeNameTable[5].Name, nullptr);
}

class FormatterLimits : public PoolFixture {};

// Each row's minimum is enough for its routine: a node of exactly that many
// bytes (in a block of exactly that size, so the address sanitizer sees any
// overread), with zero or random content, formats without reading outside.
// One byte less sends the node to the generic form.
TEST_F(FormatterLimits, EveryRowFormatsAtItsMinimumLengthAndOneLessIsGeneric) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (size_t row = 0; row < NodeFormatterCount; ++row) {
    const NodeFormatterEntry& entry = NodeFormatterTable[row];
    // The limit table runs parallel to the formatter table: the same index must mean the same node
    // kind in both.
    const UINT16 minimum = NodeFormatterLimitTable[row].MinimumLength;
    SCOPED_TRACE(testing::Message() << "row " << row + 1 << " length " << minimum);
    for (int fill = 0; fill < 4; ++fill) {
      for (int flags = 0; flags < 4; ++flags) {
        std::unique_ptr<UINT8[]> node(new UINT8[minimum]);
        // Filling starts after the 4-byte header, which is written below. The random sequence runs
        // on between passes, so each combination of flags gets different content.
        for (UINT16 i = 4; i < minimum; ++i) {
          node[i] = fill == 0 ? 0 : static_cast<UINT8>(random());
        }
        node[0] = entry.Type;
        node[1] = entry.SubType;
        node[2] = static_cast<UINT8>(minimum);
        node[3] = static_cast<UINT8>(minimum >> 8);
        const FormattedText result = FormatDevicePathNode(
            node.get(), minimum, (flags & Display) != 0, (flags & Shortcuts) != 0);
        ASSERT_EQ(result.Status, EFI_SUCCESS);
        ASSERT_GT(result.TextLength, 0u);
        Free(result.Text);
      }
    }
    // A row whose minimum is the bare header is skipped, since one byte less would not hold a
    // header.
    if (minimum > 4) {
      // The high length byte is left zero, which is right for minimums up to 256. A PCI node, with
      // a minimum of 6, becomes 5 bytes long here.
      std::vector<UINT8> shorter = {entry.Type, entry.SubType, static_cast<UINT8>(minimum - 1), 0};
      shorter.resize(minimum - 1, 0);
      const char* typeNames[] = {"", "HardwarePath", "AcpiPath", "Msg", "MediaPath", "BbsPath"};
      // The prefix stops after the subtype, because the data that follows differs by row: the
      // short PCI node must start with "HardwarePath(1".
      const std::string prefix =
          entry.Type <= 5 ? std::string(typeNames[entry.Type]) + "(" + std::to_string(entry.SubType)
                          : "Path(127," + std::to_string(entry.SubType);
      const std::string text = FormatNode(shorter, Plain);
      EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    }
  }
}

// The generic form gives the type's name, the subtype in decimal and the data in hexadecimal, with
// no second comma when there is no data. A type without a name prints as Path with the type number
// first, so type 6 subtype 1 gives "Path(6,1,01)".
TEST_F(FormatterLimits, GenericFormKeepsEveryByte) {
  CheckCases({
      {"hardware subtype without row", 1, 9, "0102", Plain, "HardwarePath(9,0102)"},
      {"messaging subtype 7", 3, 7, "FF", Plain, "Msg(7,FF)"},
      {"messaging subtype 8 no data", 3, 8, "", Plain, "Msg(8)"},
      {"media subtype 10", 4, 10, "00", Plain, "MediaPath(10,00)"},
      {"bbs subtype 2", 5, 2, "ABCDEF0123456789AB", Plain, "BbsPath(2,ABCDEF0123456789AB)"},
      {"acpi subtype 4", 2, 4, "", Plain, "AcpiPath(4)"},
      {"type 6", 6, 1, "01", Plain, "Path(6,1,01)"},
      {"end type other subtype", 0x7F, 2, "", Plain, "Path(127,2)"},
      {"end of path as a single node", 0x7F, 0xFF, "", Plain, "Path(127,255)"},
      {"pci too short", 1, 1, "07", Plain, "HardwarePath(1,07)"},
  });
}

} // namespace
} // namespace fmt_test
