/*
 * Feeds hand-built binary device paths to FormatDevicePath and FormatDevicePathNode and checks the
 * text, or the status, error and offset when there is none. A path is a run of nodes, each with a
 * four-byte header holding type, subtype and little-endian length, closed by an end node. The
 * tests cover separators, flags, malformed input, allocation failure, room for very large nodes
 * and the one-line mode. A successful result owns a pool block that the test must free; a failed
 * one has a null Text.
 */
#include "devpath/format/FormatDevicePath.h"

#include <gtest/gtest.h>

#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

// The sizes of these nodes fix the offsets expected further down: PciRoot0 has 12 bytes, the Pci
// nodes 6, EndInstance and the end node 4.
const auto PciRoot0 = Node(2, 1, "D041030A00000000");
// The function byte comes first in the node but last in the text: 02 1F prints as Pci(0x1F,0x2).
const auto Pci1F2 = Node(1, 1, "021F");
const auto Pci00 = Node(1, 1, "0000");
// Subtype 1 closes one instance of a multi-instance path; it does not end the path.
const auto EndInstance = Node(0x7F, 1, "");

class FormatDevicePathTest : public PoolFixture {};

TEST_F(FormatDevicePathTest, SeparatorsBetweenNodesAndInstances) {
  struct Case {
    const char* What;
    std::vector<UINT8> Path;
    std::string Expected;
  };
  // A slash joins nodes and a comma joins instances; the end-of-instance node adds no text beyond
  // that comma. A node printed in the generic form is separated like the others.
  const Case cases[] = {
      {"two nodes", Join({PciRoot0, Pci1F2, EndNode()}), "PciRoot(0x0)/Pci(0x1F,0x2)"},
      {"two instances", Join({PciRoot0, Pci1F2, EndInstance, PciRoot0, Pci00, EndNode()}),
       "PciRoot(0x0)/Pci(0x1F,0x2),PciRoot(0x0)/Pci(0x0,0x0)"},
      {"end of path only", EndNode(), ""},
      {"bytes after the end are not read", Join({Pci00, EndNode(), Bytes("0101")}), "Pci(0x0,0x0)"},
      {"generic node between", Join({PciRoot0, Node(3, 7, "AB"), Pci00, EndNode()}),
       "PciRoot(0x0)/Msg(7,AB)/Pci(0x0,0x0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(FormatPath(c.Path), c.Expected);
  }
}

TEST_F(FormatDevicePathTest, FlagsReachTheRoutines) {
  // Each flag changes one node here. Display shortens the Ata text to its last number, and
  // Shortcuts replaces the vendor GUID with a name. The first three GUID fields are little-endian,
  // so 6560A6DF prints as DFA66065.
  const auto path = Join({PciRoot0, Pci1F2, Node(3, 1, "00000100"),
                          Node(3, 10, "6560A6DF19B4D3119A2D0090273FC14D"), EndNode()});
  EXPECT_EQ(FormatPath(path, Plain), "PciRoot(0x0)/Pci(0x1F,0x2)/Ata(Primary,Master,0x1)/"
                                     "VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)");
  EXPECT_EQ(FormatPath(path, Display), "PciRoot(0x0)/Pci(0x1F,0x2)/Ata(0x1)/"
                                       "VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)");
  EXPECT_EQ(FormatPath(path, Shortcuts),
            "PciRoot(0x0)/Pci(0x1F,0x2)/Ata(Primary,Master,0x1)/VenVt100()");
}

TEST_F(FormatDevicePathTest, MalformedInputGivesTheErrorAndItsOffset) {
  struct Case {
    const char* What;
    std::vector<UINT8> Path;
    TextFormatError Error;
    UINTN Offset;
  };
  // The offset is where the offending node starts, or the end of the input when no end node was
  // found. In "node past the end" the bad node follows 12 bytes and claims 8 with only 6 left; in
  // "no end node" the walk stops at 12 + 6 = 18. A length below 4 cannot cover its own header, and
  // a length of 0 would never move the walk forward.
  const Case cases[] = {
      {"length below 4", Join({Pci00, Bytes("0101 0300")}), TextFormatNodeTooShort, 6},
      {"length 0", Bytes("0101 0000"), TextFormatNodeTooShort, 0},
      {"node past the end", Join({PciRoot0, Bytes("0101 0800 0000")}), TextFormatNodeBeyondInput,
       12},
      {"header cut short", Join({Pci00, Bytes("7FFF")}), TextFormatNodeBeyondInput, 6},
      {"no end node", Join({PciRoot0, Pci00}), TextFormatMissingEnd, 18},
      {"empty input", {}, TextFormatMissingEnd, 0},
      {"end of instance is not the end", Join({Pci00, EndInstance}), TextFormatMissingEnd, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const FormattedText result = FormatDevicePath(c.Path.data(), c.Path.size(), FALSE, FALSE);
    EXPECT_EQ(result.Status, EFI_INVALID_PARAMETER);
    EXPECT_EQ(result.Error, c.Error);
    EXPECT_EQ(result.ErrorOffset, c.Offset);
    EXPECT_EQ(result.Text, nullptr);
  }
}

TEST_F(FormatDevicePathTest, ConsumedBytesEndAtTheEndNode) {
  const auto path = Join({PciRoot0, Pci00, EndNode(), Pci1F2, EndNode()});
  const FormattedText result = FormatDevicePath(path.data(), path.size(), FALSE, FALSE);
  ASSERT_EQ(result.Status, EFI_SUCCESS);
  // 12 + 6 + 4 = 22: the end node itself is counted, the 10 bytes after it are not.
  EXPECT_EQ(result.ConsumedBytes, 22u);
  Free(result.Text);
}

// Whichever allocation fails, nothing stays allocated and no text comes back.
TEST_F(FormatDevicePathTest, AnyAllocationFailureFreesEverything) {
  std::vector<UINT8> path;
  for (int i = 0; i < 40; ++i) {
    // Neither the serial number nor the URI below has a terminator, so a routine that needed
    // terminated strings would have to copy them and would show up in the allocation count.
    path = Join({path, Pci1F2, Node(3, 16, "000001000200" + WideHex("SERIAL", false))});
  }
  path = Join({path, Node(3, 24, AsciiHex("http://host/", false)), EndNode()});
  // Zero turns the forced failure off, so this first run can succeed and count the allocations.
  pool.FailNthAllocation(0);
  const UINT64 before = pool.Allocations();
  const FormattedText good = FormatDevicePath(path.data(), path.size(), FALSE, FALSE);
  ASSERT_EQ(good.Status, EFI_SUCCESS);
  Free(good.Text);
  // The whole text is one block: no routine copies a field of its node.
  const UINT64 allocations = pool.Allocations() - before;
  ASSERT_EQ(allocations, 1u);
  // The bound comes from the measured count, so the loop fails each allocation of the good run
  // once. The number passed counts from the call, not from the start of the test.
  for (UINT64 n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    pool.FailNthAllocation(n);
    const FormattedText result = FormatDevicePath(path.data(), path.size(), FALSE, FALSE);
    EXPECT_EQ(result.Status, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(result.Error, TextFormatOutOfMemory);
    EXPECT_EQ(result.Text, nullptr);
    // Checked inside the loop, so a leak is tied to the allocation that failed.
    EXPECT_EQ(pool.LiveBlocks(), 0u);
  }
  // Ends the forced failure, so it does not outlast the loop.
  pool.FailNthAllocation(0);
}

// A single node is complete without an end node, but its length is still checked against the
// input: the bad node claims 8 bytes and has 6.
TEST_F(FormatDevicePathTest, SingleNodeNeedsNoEndNode) {
  EXPECT_EQ(FormatNode(Bytes("01010600071f"), Plain), "Pci(0x1F,0x7)");
  const auto bad = Bytes("0101 0800 0000");
  const FormattedText result = FormatDevicePathNode(bad.data(), bad.size(), FALSE, FALSE);
  EXPECT_EQ(result.Error, TextFormatNodeBeyondInput);
  EXPECT_EQ(result.ErrorOffset, 0u);
}

// The expected text has 2000 * 13 + 1999 = 27999 characters, so a cut or a lost separator anywhere
// shows up.
TEST_F(FormatDevicePathTest, LongPathsFormatCompletely) {
  std::vector<UINT8> path;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    path = Join({path, Pci1F2});
    expected += (i == 0 ? "" : "/") + std::string("Pci(0x1F,0x2)");
  }
  path = Join({path, EndNode()});
  EXPECT_EQ(FormatPath(path), expected);
}

// Nodes whose text is appended in thousands of small pieces (vendor data byte
// by byte, a long address list) get their room ahead: the block does not
// regrow piece by piece, which would copy the text once per piece.
TEST_F(FormatDevicePathTest, LargeNodesReserveTheirRoomAhead) {
  struct Case {
    const char* What;
    UINT8 Type;
    UINT8 SubType;
    UINT16 Length;
    UINTN TextLength; // of one node filled with 0xAB
  };
  // The lengths sit at or near the 16-bit limit of the length field. Vendor data has 65535 - 4 -
  // 16 = 65515 bytes after the GUID, at two digits each. The address list has 65528 / 4 = 16382
  // entries: the first takes 18 characters with the opening name, the others 11 with their comma.
  // Each of the 4095 IPv6 addresses takes 39, with 4094 commas between them.
  const Case cases[] = {
      {"vendor data", 1, 4, 65535, 6 + 36 + 1 + 2 * 65515 + 1},
      {"acpi address list", 2, 3, 65532, 18 + 11 * 16381 + 1},
      {"ipv6 dns servers", 3, 31, 5 + 16 * 4095, 4 + 39 * 4095 + 4094 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // 0xAB gives each number its full count of digits, with no leading zeros dropped, which the
    // computed text lengths rely on.
    std::vector<UINT8> node(c.Length, 0xAB);
    node[0] = c.Type;
    node[1] = c.SubType;
    node[2] = static_cast<UINT8>(c.Length);
    node[3] = static_cast<UINT8>(c.Length >> 8);
    // The second node meets a buffer that already holds a large text, where regrowing in small
    // steps would cost most.
    const auto path = Join({node, node, EndNode()});
    const UINT64 before = pool.Allocations();
    const FormattedText result = FormatDevicePath(path.data(), path.size(), FALSE, FALSE);
    ASSERT_EQ(result.Status, EFI_SUCCESS);
    // The extra character is the slash between the two nodes.
    EXPECT_EQ(result.TextLength, 2 * c.TextLength + 1);
    EXPECT_LE(pool.Allocations() - before, 2u); // at most one growth per node
    Free(result.Text);
  }
}

// TextFormatOneLine sends a node whose text would hold a control character
// or an unpaired surrogate to the generic form; without it the text is
// today's, and other characters stay as they are either way.
TEST_F(FormatDevicePathTest, OneLineTextsKeepControlsAndLoneSurrogatesOut) {
  struct Case {
    const char* What;
    std::vector<UINT8> Node;
    int Flags;
    std::string AsIs;
    std::string OneLine;
  };
  // A "?" in these texts stands for one 16-bit unit outside ASCII, so a surrogate pair shows as
  // two. The units are little-endian: 00D8 is the high surrogate 0xD800, 00DC the low surrogate
  // 0xDC00, and 3DD8 00DE a valid pair that stays. 0x85 is a control and 0xE9 a letter, so only
  // the first changes form.
  const Case cases[] = {
      {"uri with a line feed", Node(3, 24, "610A62"), Plain, "Uri(a\nb)", "Msg(24,610A62)"},
      {"uri with a carriage return", Node(3, 24, "610D"), Plain, "Uri(a\r)", "Msg(24,610D)"},
      {"uri with DEL", Node(3, 24, "7F"), Plain, "Uri(\x7f)", "Msg(24,7F)"},
      {"uri with a C1 control", Node(3, 24, "85"), Plain, "Uri(?)", "Msg(24,85)"},
      {"uri with a letter past ASCII", Node(3, 24, "E9"), Plain, "Uri(?)", "Uri(?)"},
      {"display text too", Node(3, 24, "0A"), Display, "Uri(\n)", "Msg(24,0A)"},
      {"file path with a bell", Node(4, 4, "61000700 0000"), Plain, "a\x07",
       "MediaPath(4,610007000000)"},
      {"file path with a lone high surrogate", Node(4, 4, "00D8 6100 0000"), Plain, "?a",
       "MediaPath(4,00D861000000)"},
      {"file path ending in a high surrogate", Node(4, 4, "6100 00D8 0000"), Plain, "a?",
       "MediaPath(4,610000D80000)"},
      {"file path with a lone low surrogate", Node(4, 4, "00DC 0000"), Plain, "?",
       "MediaPath(4,00DC0000)"},
      {"file path with a surrogate pair", Node(4, 4, "3DD8 00DE 0000"), Plain, "??", "??"},
      {"usb serial with a tab", Node(3, 16, "0100 0200 0300 0900"), Plain,
       "UsbWwid(0x2,0x3,0x1,\"\t\")", "Msg(16,0100020003000900)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The calls with TextFormatOneLine take display as its own argument, so it is split out of the
    // combined flags used by the helpers.
    const bool display = (c.Flags & Display) != 0;
    EXPECT_EQ(FormatNode(c.Node, c.Flags), c.AsIs);
    EXPECT_EQ(
        Take(FormatDevicePathNode(c.Node.data(), c.Node.size(), display, FALSE, TextFormatOneLine)),
        c.OneLine);
    // Inside a path only the offending node changes to the generic form; the PciRoot before it
    // keeps its normal text.
    const auto path = Join({PciRoot0, c.Node, EndNode()});
    EXPECT_EQ(FormatPath(path, c.Flags), "PciRoot(0x0)/" + c.AsIs);
    EXPECT_EQ(Take(FormatDevicePath(path.data(), path.size(), display, FALSE, TextFormatOneLine)),
              "PciRoot(0x0)/" + c.OneLine);
  }
}

} // namespace
} // namespace fmt_test
