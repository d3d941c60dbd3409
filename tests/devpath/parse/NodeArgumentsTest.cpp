/*
 * Checks how nodes are created, how arguments are split, what the parser table holds and how typed
 * fields are stored. The tests on NodeParseTest use its pool object to count allocations or make
 * them fail, and they return the nodes they receive through FreePool. One table test compares
 * names and node types row by row, and another runs the routines with no memory to be had. The
 * NodeOut tests need no pool, since they write into a local array.
 */
#include <gtest/gtest.h>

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

// Every table row in order, with the type and subtype its routine builds from
// an empty argument text (rows that take them from the text give 0).
TEST_F(NodeArgumentsTest, TableListsEveryNameInOrderWithTheNodeItBuilds) {
  const struct {
    std::u16string_view name;
    UINT8 type;
    UINT8 subType;
  } rows[] = {
      {u"Path", 0, 0},
      {u"HardwarePath", 1, 0},
      {u"Pci", 1, 1},
      {u"PcCard", 1, 2},
      {u"MemoryMapped", 1, 3},
      {u"VenHw", 1, 4},
      {u"Ctrl", 1, 5},
      {u"BMC", 1, 6},
      {u"AcpiPath", 2, 0},
      {u"Acpi", 2, 1},
      {u"PciRoot", 2, 1},
      {u"PcieRoot", 2, 1},
      {u"Floppy", 2, 1},
      {u"Keyboard", 2, 1},
      {u"Serial", 2, 1},
      {u"ParallelPort", 2, 1},
      {u"AcpiEx", 2, 2},
      {u"AcpiExp", 2, 2},
      {u"AcpiAdr", 2, 3},
      {u"Msg", 3, 0},
      {u"Ata", 3, 1},
      {u"Scsi", 3, 2},
      {u"Fibre", 3, 3},
      {u"FibreEx", 3, 21},
      {u"I1394", 3, 4},
      {u"USB", 3, 5},
      {u"I2O", 3, 6},
      {u"Infiniband", 3, 9},
      {u"VenMsg", 3, 10},
      {u"VenPcAnsi", 3, 10},
      {u"VenVt100", 3, 10},
      {u"VenVt100Plus", 3, 10},
      {u"VenUtf8", 3, 10},
      {u"UartFlowCtrl", 3, 10},
      {u"SAS", 3, 10},
      {u"SasEx", 3, 22},
      {u"NVMe", 3, 23},
      {u"UFS", 3, 25},
      {u"SD", 3, 26},
      {u"eMMC", 3, 29},
      {u"DebugPort", 3, 10},
      {u"MAC", 3, 11},
      {u"IPv4", 3, 12},
      {u"IPv6", 3, 13},
      {u"Uart", 3, 14},
      {u"UsbClass", 3, 15},
      {u"UsbAudio", 3, 15},
      {u"UsbCDCControl", 3, 15},
      {u"UsbHID", 3, 15},
      {u"UsbImage", 3, 15},
      {u"UsbPrinter", 3, 15},
      {u"UsbMassStorage", 3, 15},
      {u"UsbHub", 3, 15},
      {u"UsbCDCData", 3, 15},
      {u"UsbSmartCard", 3, 15},
      {u"UsbVideo", 3, 15},
      {u"UsbDiagnostic", 3, 15},
      {u"UsbWireless", 3, 15},
      {u"UsbDeviceFirmwareUpdate", 3, 15},
      {u"UsbIrdaBridge", 3, 15},
      {u"UsbTestAndMeasurement", 3, 15},
      {u"UsbWwid", 3, 16},
      {u"Unit", 3, 17},
      {u"iSCSI", 3, 19},
      {u"Vlan", 3, 20},
      {u"Dns", 0, 0}, // no address: no node
      {u"Uri", 3, 24},
      {u"Bluetooth", 3, 27},
      {u"Wi-Fi", 3, 28},
      {u"BluetoothLE", 3, 30},
      {u"MediaPath", 4, 0},
      {u"HD", 4, 1},
      {u"CDROM", 4, 2},
      {u"VenMedia", 4, 3},
      {u"Media", 4, 5},
      {u"Fv", 4, 7},
      {u"FvFile", 4, 6},
      {u"Offset", 4, 8},
      {u"RamDisk", 4, 9},
      {u"VirtualDisk", 4, 9},
      {u"VirtualCD", 4, 9},
      {u"PersistentVirtualDisk", 4, 9},
      {u"PersistentVirtualCD", 4, 9},
      {u"BbsPath", 5, 0},
      {u"BBS", 5, 1},
      {u"Sata", 3, 18},
  };
  // Breaks the build when a table entry is added or removed without its row here, and keeps
  // rows[i] within bounds in the loop below.
  static_assert(std::size(rows) == NodeParserTableEntries);
  for (size_t i = 0; i < NodeParserTableEntries; ++i) {
    const NodeParserEntry& entry = NodeParserTable[i];
    // Ends the test on a null name, which the string view on the next line could not be built
    // from.
    ASSERT_NE(entry.Name, nullptr) << i;
    EXPECT_EQ(std::u16string_view(entry.Name), rows[i].name) << i;
    // Parse takes a pointer to writable text, so each routine gets a fresh buffer.
    CHAR16 empty[1] = {0};
    EFI_DEVICE_PATH_PROTOCOL* node = entry.Parse(empty);
    EXPECT_EQ(node != nullptr, rows[i].name != u"Dns") << host::AsciiText(rows[i].name);
    if (node != nullptr) {
      EXPECT_EQ(node->Type, rows[i].type) << host::AsciiText(rows[i].name);
      EXPECT_EQ(node->SubType, rows[i].subType) << host::AsciiText(rows[i].name);
      ModuleBootServices->FreePool(node);
    }
  }
  // The entry behind the last counted one is all null. Loops that stop at a null name, like the
  // one in the next test, depend on it.
  EXPECT_EQ(NodeParserTable[NodeParserTableEntries].Name, nullptr);
  EXPECT_EQ(NodeParserTable[NodeParserTableEntries].Parse, nullptr);
}

TEST_F(NodeArgumentsTest, EveryRoutineReturnsNullWhenThePoolIsExhausted) {
  // Makes the first allocation and those after it fail, so a routine that tries more than once
  // gets no node either.
  pool.FailFromNthAllocation(1);
  for (const NodeParserEntry* entry = NodeParserTable; entry->Name != nullptr; ++entry) {
    CHAR16 text[] = u"1,2,3,4,5,6,7,8";
    EXPECT_EQ(entry->Parse(text), nullptr) << host::AsciiText(entry->Name);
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
