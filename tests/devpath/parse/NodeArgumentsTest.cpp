#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "devpath/parse/NewNode.h"
#include "devpath/parse/NodeArguments.h"
#include "devpath/parse/NodeParserTable.h"
#include "lib/memory/Unaligned.h"
#include "tests/devpath/parse/NodeTestSupport.h"
#include "uefi/ModuleGlobals.h"

namespace devpath_test {
namespace {

using NodeArgumentsTest = NodeParseTest;

TEST_F(NodeArgumentsTest, NewNodeRefusesLengthsBelowTheHeaderAndZeroFills) {
  EXPECT_EQ(NewNode(1, 1, 3), nullptr);
  // Shows that the length is refused before any memory is asked for.
  EXPECT_EQ(pool.Allocations(), 0u);

  EFI_DEVICE_PATH_PROTOCOL* header = NewNode(0x7F, 0xFF, 4);
  ASSERT_NE(header, nullptr);
  // The length 4 appears as 0400 because it is stored low byte first.
  EXPECT_EQ(host::BytesToHex(header, 4), "7fff0400");
  ModuleBootServices->FreePool(header);

  // A length above 255 puts something in both length bytes: 0x0107 is stored as 07 01, behind type
  // 03 and subtype 24, which is 0x18.
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(3, 24, 0x0107);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(host::BytesToHex(node, 4), "03180701");
  // The search starts at digit 8, which is byte 4, the first one behind the header. Finding no
  // digit other than 0 means the rest of the node is zero.
  EXPECT_EQ(host::BytesToHex(node, 0x107).find_first_not_of('0', 8), std::string::npos);
  ModuleBootServices->FreePool(node);

  pool.FailNthAllocation(1);
  EXPECT_EQ(NewNode(1, 1, 6), nullptr);
}

// The reader splits at commas over the original text, which it leaves as it
// is; past the last argument it gives empty arguments at the end.
TEST_F(NodeArgumentsTest, NextSplitsWithoutChangingTheTextAndThenGivesEmptyArguments) {
  const std::u16string text = u"X(a,,b)";
  NodeSink sink{nullptr, true, nullptr, 0, 0};
  // Offsets 2 and 6 bound the text between the brackets: index 2 is the a and index 6 the closing
  // bracket.
  NodeArguments in(text.c_str(), 2, 6, &sink, nullptr);
  // The second row is the empty argument between the two commas. The last two rows lie past the
  // end, where the offset stays at 6.
  const struct {
    UINTN offset;
    UINTN length;
  } expected[] = {{2, 1}, {4, 0}, {5, 1}, {6, 0}, {6, 0}};
  for (UINTN i = 0; i < std::size(expected); ++i) {
    // Asked before Next, so it is true for the three real arguments, including the empty one, and
    // false after them.
    EXPECT_EQ(in.More(), i < 3) << i;
    const Argument argument = in.Next();
    EXPECT_EQ(argument.Offset, expected[i].offset) << i;
    EXPECT_EQ(argument.Length, expected[i].length) << i;
    // Numbering starts at 1 and keeps counting past the last real argument.
    EXPECT_EQ(argument.Number, i + 1);
  }
  EXPECT_EQ(text, u"X(a,,b)");
}

// Every row's routine, on an empty argument text, builds the node kind its
// row names (the type or subtype the text gives is 0 then), or no node for a
// row that needs arguments; the table ends with its empty row.
TEST_F(NodeArgumentsTest, EveryRowBuildsTheNodeKindItNames) {
  for (size_t i = 0; i < NodeParserTableEntries; ++i) {
    const NodeParserEntry& entry = NodeParserTable[i];
    ASSERT_NE(entry.Name, nullptr) << i;
    SCOPED_TRACE(host::AsciiText(entry.Name));
    EFI_DEVICE_PATH_PROTOCOL* node = ReadArgumentText(u"", entry.Read);
    EXPECT_EQ(node == nullptr, (entry.Flags & NodeParserNeedsArguments) != 0);
    if (node != nullptr) {
      EXPECT_EQ(node->Type, entry.Type == NodeKindAny ? 0 : entry.Type);
      EXPECT_EQ(node->SubType, entry.SubType == NodeKindAny ? 0 : entry.SubType);
      ModuleBootServices->FreePool(node);
    }
  }
  EXPECT_EQ(NodeParserTable[NodeParserTableEntries].Name, nullptr);
  EXPECT_EQ(NodeParserTable[NodeParserTableEntries].Read, nullptr);
}

// The parse fuzzer's dictionary holds "Name(" for every row, a name added to
// the table included.
TEST_F(NodeArgumentsTest, TheParseFuzzerDictionaryHoldsEveryName) {
  std::ifstream in(QEV_FUZZ_DICT_DIR "/devpath_parse.dict");
  ASSERT_TRUE(in.is_open());
  std::set<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.insert(line);
  }
  EXPECT_TRUE(lines.count("\",\"") != 0); // the separators stay
  for (const NodeParserEntry* entry = NodeParserTable; entry->Name != nullptr; ++entry) {
    const std::string name = host::AsciiText(entry->Name);
    EXPECT_TRUE(lines.count("\"" + name + "(\"") != 0) << name;
  }
}

TEST_F(NodeArgumentsTest, EveryRoutineReturnsNullWhenThePoolIsExhausted) {
  pool.FailFromNthAllocation(1);
  for (const NodeParserEntry* entry = NodeParserTable; entry->Name != nullptr; ++entry) {
    CHAR16 text[] = u"1,2,3,4,5,6,7,8";
    EXPECT_EQ(ReadArgumentText(text, entry->Read), nullptr) << host::AsciiText(entry->Name);
  }
}

} // namespace
} // namespace devpath_test

namespace devpath_test {
namespace {

// Byte order is part of a field's type: a big-endian field is stored
// big-endian, and a value of another width does not compile for any field.
template <typename Field, typename Value>
constexpr bool CanPut = requires(const NodeOut& node, Field field, Value value) {
  // Only checked for whether it compiles, never executed. That lets the assertions below state
  // which calls must be rejected.
  node.Put(field, value);
};
static_assert(CanPut<NodeField<BigEndian64>, UINT64>);
static_assert(!CanPut<NodeField<BigEndian64>, UINT32>);
// Widening is refused as well as narrowing: a UINT32 would fit a UINT64 field, yet the caller has
// to convert it first.
static_assert(!CanPut<NodeField<UINT64>, UINT32>);
static_assert(!CanPut<NodeField<UINT8>, UINT16>);

TEST(NodeOutTest, BigEndianFieldsAreStoredMostSignificantByteFirst) {
  UINT8 bytes[SasExNode::Length] = {};
  const NodeOut node(bytes);
  node.Put(SasExNode::SasAddress, 0x0102030405060708ULL);
  // The braces give the literal the exact type of the field, as a plain 0x0A0B would be an int.
  node.Put(SasExNode::RelativeTargetPort, UINT16{0x0A0B});
  // The array began as zeros, so header, Lun and topology still read 0. The address keeps its
  // written order, while the port, an ordinary field, comes out low byte first as 0b0a.
  EXPECT_EQ(host::BytesToHex(bytes, sizeof bytes), "00000000"
                                                   "0102030405060708"
                                                   "0000000000000000"
                                                   "0000"
                                                   "0b0a");
  // Without a node every store does nothing.
  const NodeOut none(nullptr);
  // There is no buffer behind this object, so the call would crash if Put wrote without testing
  // for a node.
  none.Put(SasExNode::SasAddress, UINT64{1});
  EXPECT_FALSE(none.Built());
}

} // namespace
} // namespace devpath_test
