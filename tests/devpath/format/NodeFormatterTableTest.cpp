#include "devpath/format/NodeFormatterTable.h"
#include "devpath/format/FormatHardwareAcpiVendor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>

#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

// The table and the layouts name the same node kinds: every type and
// subtype finds a row exactly when NodeLayoutTable has that kind, the row is
// that kind's with its shape beside it, and the table ends with its zero entry.
TEST(NodeFormatterTable, HasARowForEachNodeLayoutAndNoOther) {
  for (unsigned type = 0; type <= 0xFF; ++type) {
    for (unsigned subType = 0; subType <= 0xFF; ++subType) {
      const UINTN layout = NodeLayoutRow(static_cast<UINT8>(type), static_cast<UINT8>(subType));
      const UINTN row = FindNodeFormatter(static_cast<UINT8>(type), static_cast<UINT8>(subType));
      if (layout == NodeLayoutCount) {
        EXPECT_EQ(row, NoNodeFormatter) << type << "/" << subType;
        continue;
      }
      SCOPED_TRACE(testing::Message() << type << "/" << subType);
      ASSERT_LT(row, NodeFormatterCount);
      EXPECT_EQ(NodeFormatterTable[row].Type, type);
      EXPECT_EQ(NodeFormatterTable[row].SubType, subType);
      EXPECT_NE(NodeFormatterTable[row].Routine, nullptr);
      EXPECT_EQ(NodeFormatterShapes.Shape[row].MinimumLength,
                NodeLayoutTable[layout].MinimumLength);
      EXPECT_EQ(NodeFormatterShapes.Shape[row].Text.Offset, NodeLayoutTable[layout].Text.Offset);
      EXPECT_EQ(NodeFormatterShapes.Shape[row].Text.Count, NodeLayoutTable[layout].Text.Count);
    }
  }
  EXPECT_EQ(NodeFormatterTable[NodeFormatterCount].Type, 0);
  EXPECT_EQ(NodeFormatterTable[NodeFormatterCount].SubType, 0);
  EXPECT_EQ(NodeFormatterTable[NodeFormatterCount].Routine, nullptr);
  // The three vendor kinds share one routine.
  for (const auto& [type, subType] : {std::pair{VenHwNode::Type, VenHwNode::SubType},
                                      std::pair{VenMsgNode::Type, VenMsgNode::SubType},
                                      std::pair{VenMediaNode::Type, VenMediaNode::SubType}}) {
    EXPECT_EQ(NodeFormatterTable[FindNodeFormatter(type, subType)].Routine, &FormatVendor);
  }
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
  std::mt19937 random(7);
  for (size_t row = 0; row < NodeFormatterCount; ++row) {
    const NodeFormatterEntry& entry = NodeFormatterTable[row];
    const UINT16 minimum = NodeFormatterShapes.Shape[row].MinimumLength;
    SCOPED_TRACE(testing::Message() << "row " << row + 1 << " length " << minimum);
    for (int fill = 0; fill < 4; ++fill) {
      for (int flags = 0; flags < 4; ++flags) {
        std::unique_ptr<UINT8[]> node(new UINT8[minimum]);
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
    if (minimum > 4) {
      std::vector<UINT8> shorter = {entry.Type, entry.SubType, static_cast<UINT8>(minimum - 1), 0};
      shorter.resize(minimum - 1, 0);
      const char* typeNames[] = {"", "HardwarePath", "AcpiPath", "Msg", "MediaPath", "BbsPath"};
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
