#include "devpath/format/DirectNodeText.h"

#include <gtest/gtest.h>

#include <random>

#include "devpath/format/NodeFields.h"
#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

class DirectNodeTextTest : public PoolFixture {
protected:
  // The routine's text for a node, through an append of its own.
  std::string RoutineText(const std::vector<UINT8>& node, bool display) {
    const auto* header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data());
    TextBuffer buffer{};
    NodeFormatterTable[Row(node)].Routine(&buffer, header, display, FALSE);
    // Text is still null when nothing was appended to the zeroed buffer; that counts as an empty
    // text, not as a failure.
    const std::string text =
        buffer.Text == nullptr
            ? ""
            : host::AsciiText(std::u16string_view(buffer.Text, buffer.CharCount));
    if (buffer.Text != nullptr) {
      Free(buffer.Text);
    }
    return text;
  }
  // The direct text of a node after a prefix already in the buffer, or
  // "<none>" when the writer leaves it to the routine (the buffer unchanged).
  std::string DirectText(const std::vector<UINT8>& node, bool display) {
    const auto* header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data());
    TextBuffer buffer{};
    buffer.Growth = TextGrowthGeometric;
    AppendFormatted(&buffer, u"ab");
    EXPECT_TRUE(ReserveTextRoom(&buffer, 128 + 3 * node.size()));
    const bool written =
        AppendDirectNodeText(&buffer, header, NodeFormatterTable[Row(node)].Routine, display);
    std::string text = host::AsciiText(std::u16string_view(buffer.Text, buffer.CharCount));
    // Checked before the block is freed and on both outcomes: the text must stay terminated at
    // CharCount even after a refusal.
    EXPECT_EQ(buffer.Text[buffer.CharCount], 0);
    Free(buffer.Text);
    EXPECT_EQ(text.substr(0, 2), "ab");
    // A refusal may not leave part of a text behind, since the routine would then append its full
    // text after the fragment.
    if (!written) {
      EXPECT_EQ(text, "ab");
      return "<none>";
    }
    return text.substr(2);
  }
  // Byte 0 of a node is its type and byte 1 its subtype. NodeFormatterCount is the result for a
  // pair without a table row, so a test node must have a row of its own.
  static UINTN Row(const std::vector<UINT8>& node) {
    const UINTN row = FindNodeFormatter(node[0], node[1]);
    EXPECT_NE(row, NodeFormatterCount);
    return row;
  }
};

// Data is the hex of the bytes after the four-byte node header; Node() puts the header in front.
struct DirectCase {
  const char* What;
  UINT8 Type;
  UINT8 SubType;
  std::string Data;
  bool Direct; // whether the writer takes the node (both flag settings)
};

TEST_F(DirectNodeTextTest, WritesTheRoutinesTextOrLeavesTheNode) {
  // Numbers are little-endian: partition 1, start 0x800, size 0x100000, then the 16 GUID bytes.
  // The two bytes each case adds complete the 38 data bytes.
  const std::string gpt =
      "01000000 0008000000000000 0000100000000000 " + std::string(GlobalGuidHex);
  // Refused nodes sit next to accepted ones that differ in one respect. The ACPI bytes D041030A
  // read as 0x0A0341D0: the low half 0x41D0 marks a PNP id and the high half 0x0A03 selects
  // PciRoot. Product 0xFFFF has no short name and 0x78563412 is not PNP, so both are left to the
  // routine. In the MAC nodes the last of the 33 data bytes is the type, and only 2 is refused
  // here.
  const std::vector<DirectCase> cases = {
      {"Pci small", 1, 1, "021F", true},
      {"Pci zero and max", 1, 1, "00FF", true},
      {"PciRoot", 2, 1, "D041030A 00000000", true},
      {"PciRoot large uid", 2, 1, "D041030A FFFFFFFF", true},
      {"PcieRoot", 2, 1, "D041080A 01000000", true},
      {"Serial", 2, 1, "D0410105 01000000", true},
      {"ParallelPort", 2, 1, "D0410104 FFFFFFFF", true},
      {"Acpi PNP without a short name", 2, 1, "D041FFFF 00000000", false},
      {"Acpi not PNP", 2, 1, "12345678 00000000", false},
      {"Sata", 3, 18, "0000 FFFF 0000", true},
      {"Sata max", 3, 18, "FFFF FFFF FFFF", true},
      {"USB", 3, 5, "0300", true},
      {"NVMe", 3, 23, "01000000 4E2CB0915A382500", true},
      {"NVMe max", 3, 23, "FFFFFFFF FFFFFFFFFFFFFFFF", true},
      {"MAC type 1", 3, 11, "001B21A4C6E2" + std::string(52, '0') + "01", true},
      {"MAC type 0", 3, 11, "0A0B0C0D0E0F" + std::string(52, 'F') + "00", true},
      {"MAC type 2", 3, 11, "001B21A4C6E2" + std::string(52, '0') + "02", false},
      {"IPv4 TCP static", 3, 12, "0A000005 0A000014 0000 0000 0600 01 0A000001 FFFFFF00", true},
      {"IPv4 UDP DHCP", 3, 12, "00000000 C0A8010A 0000 0000 1100 00 00000000 00000000", true},
      {"IPv6 UDP stateful", 3, 13,
       std::string(32, '0') + std::string(32, 'F') + "0000 0000 1100 02 40" + std::string(32, '1'),
       true},
      {"IPv6 TCP static", 3, 13,
       "20010DB8000000000000000000000010 20010DB8000000000000000000000020 0000 0000 0600 00 FF" +
           std::string(32, 'A'),
       true},
      {"Uart", 3, 14, "00000000 00C2010000000000 08 01 01", true},
      {"Uart defaults", 3, 14, "00000000 0000000000000000 00 00 00", true},
      {"Uart out of range", 3, 14, "00000000 FFFFFFFFFFFFFFFF FF 06 04", true},
      {"Uri", 3, 24, AsciiHex("http://192.168.1.10/boot/grubx64.efi", false), true},
      {"Uri ended early", 3, 24, AsciiHex("http://a") + "4142", true},
      {"Uri empty", 3, 24, "", true},
      {"HD GPT", 4, 1, gpt + "02 02", true},
      {"HD MBR", 4, 1,
       "FFFFFFFF FFFFFFFFFFFFFFFF 0100000000000000 A1D30600" + std::string(24, '0') + "01 01",
       true},
      {"HD no signature", 4, 1, "01000000" + std::string(64, '0') + "01 00", false},
      {"file path", 4, 4, WideHex("\\EFI\\BOOT\\BOOTX64.EFI"), true},
      {"file path empty", 4, 4, "0000", true},
      {"file path not ended", 4, 4, WideHex("ab", false), false},
  };
  for (const DirectCase& c : cases) {
    for (const bool display : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (display ? " display" : ""));
      const std::vector<UINT8> node = Node(c.Type, c.SubType, c.Data);
      const std::string direct = DirectText(node, display);
      EXPECT_EQ(direct, c.Direct ? RoutineText(node, display) : "<none>");
    }
  }
}

// Nodes whose full text the writers leave to the routine, but whose display
// text they write.
TEST_F(DirectNodeTextTest, ShortOrOtherProtocolIpNodesAreWrittenOnlyForDisplay) {
  // The first and third nodes end right after the byte that follows the protocol, with 15 and 39
  // data bytes instead of 23 and 56. The other two have full length but protocol 1, which is
  // neither TCP (6) nor UDP (17).
  const std::vector<std::vector<UINT8>> nodes = {
      Node(3, 12, "0A000005 0A000014 0000 0000 0600 01"),
      Node(3, 12, "0A000005 0A000014 0000 0000 0100 01 0A000001 FFFFFF00"),
      Node(3, 13, std::string(64, '1') + "0000 0000 0600 01"),
      Node(3, 13, std::string(64, '0') + "0000 0000 0100 01 40" + std::string(32, '0')),
  };
  for (const std::vector<UINT8>& node : nodes) {
    // The sizes 19, 27, 43 and 60 all differ, so the size alone identifies the failing node.
    SCOPED_TRACE(node.size());
    EXPECT_EQ(DirectText(node, false), "<none>");
    EXPECT_EQ(DirectText(node, true), RoutineText(node, true));
  }
}

TEST_F(DirectNodeTextTest, FilePathAtAnOddAddressIsLeftToTheRoutine) {
  // One byte in front moves the node to an odd address, and with it the 16-bit characters that
  // start four bytes into the node.
  std::vector<UINT8> storage = Join({{0}, Node(4, 4, WideHex("a"))});
  // Row() takes a whole vector, so it gets this copy; the writer still sees the odd address in
  // storage.
  const std::vector<UINT8> node(storage.begin() + 1, storage.end());
  const auto* header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(storage.data() + 1);
  TextBuffer buffer{};
  buffer.Growth = TextGrowthGeometric;
  // Ample room rules out the other cause of refusal, leaving the address as the only one.
  ASSERT_TRUE(ReserveTextRoom(&buffer, 64));
  EXPECT_FALSE(AppendDirectNodeText(&buffer, header, NodeFormatterTable[Row(node)].Routine, FALSE));
  EXPECT_EQ(buffer.CharCount, 0u);
  Free(buffer.Text);
}

// Tries two short states: no block at all, then the block that a first one-character append
// creates. "Pci(0x1F,0x2)" has only 13 characters, yet the writer still refuses in the second
// state, so it asks for more room than the final text needs.
TEST_F(DirectNodeTextTest, ShortRoomIsLeftToTheRoutine) {
  const std::vector<UINT8> node = Node(1, 1, "021F");
  const auto* header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data());
  TextBuffer buffer{};
  buffer.Growth = TextGrowthGeometric;
  EXPECT_FALSE(AppendDirectNodeText(&buffer, header, NodeFormatterTable[Row(node)].Routine, FALSE));
  ASSERT_NE(AppendFormatted(&buffer, u"x"), nullptr);
  EXPECT_FALSE(AppendDirectNodeText(&buffer, header, NodeFormatterTable[Row(node)].Routine, FALSE));
  EXPECT_EQ(host::AsciiText(buffer.Text), "x");
  Free(buffer.Text);
}

// Random field values for every kind with a writer: the same text as the
// routine whenever the writer takes the node.
TEST_F(DirectNodeTextTest, RandomNodesGiveTheRoutinesText) {
  struct Kind {
    UINT8 Type;
    UINT8 SubType;
    UINTN DataLength;
  };
  // DataLength leaves out the header. The URI kind appears three times because its length is free:
  // empty, short and longer.
  const Kind kinds[] = {{1, 1, 2},   {2, 1, 8},   {3, 18, 6},  {3, 5, 2},   {3, 23, 12},
                        {3, 11, 33}, {3, 12, 23}, {3, 13, 56}, {3, 14, 15}, {4, 1, 38},
                        {3, 24, 0},  {3, 24, 5},  {3, 24, 40}};
  // The fixed seed makes a failure repeatable. All kinds draw from one sequence, so adding or
  // reordering kinds changes the nodes of those that follow.
  std::mt19937 random(16);
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(std::to_string(kind.Type) + "/" + std::to_string(kind.SubType));
    int taken = 0;
    for (int i = 0; i < 400; ++i) {
      std::vector<UINT8> node = {kind.Type, kind.SubType, static_cast<UINT8>(kind.DataLength + 4),
                                 0};
      for (UINTN b = 0; b < kind.DataLength; ++b) {
        // Small values often, so short and zero numbers and the branch bytes come up.
        const auto r = static_cast<UINT32>(random());
        // The low two bits choose the branch and the higher bits give the value: r = 0x0504 yields
        // 5 % 3 = 2, while r = 0x0501 yields 5.
        node.push_back(static_cast<UINT8>(r % 4 == 0 ? (r >> 8) % 3 : r >> 8));
      }
      // Often the values that pick a writer's branch: PNP HIDs with and
      // without short names, TCP and UDP.
      const UINT16 products[] = {0x0A03, 0x0A08, 0x0604, 0x0301, 0x0501, 0x0401, 0x0A05};
      const UINT8 protocols[] = {6, 17};
      if (kind.Type == 2 && i % 2 == 0) {
        // Even rounds walk through the seven products in turn; odd rounds keep the random HID.
        // Round 2 takes products[1] = 0x0A08, stored as D0 41 08 0A.
        const UINT16 product = products[(i / 2) % 7];
        node[4] = 0xD0, node[5] = 0x41, node[6] = static_cast<UINT8>(product),
        node[7] = static_cast<UINT8>(product >> 8);
      }
      // Both offsets include the header: 4 + 12 for IPv4, 4 + 36 for IPv6. For other kinds the
      // value is not used.
      const UINTN protocolOffset = kind.SubType == 12 ? 16 : 40;
      // Two rounds in three get a known protocol, for example 17 in round 1 and 6 in round 2; the
      // third keeps random bytes and so mostly exercises the refusal.
      if (kind.Type == 3 && (kind.SubType == 12 || kind.SubType == 13) && i % 3 != 0) {
        node[protocolOffset] = protocols[i % 2], node[protocolOffset + 1] = 0;
      }
      // Five shares no factor with the 2 and 3 used above, so both display settings meet each of
      // those choices.
      const bool display = i % 5 == 0;
      const std::string direct = DirectText(node, display);
      if (direct != "<none>") {
        ++taken;
        ASSERT_EQ(direct, RoutineText(node, display)) << "node " << i;
      }
    }
    // Without this, a writer that refused all nodes of a kind would pass with nothing compared.
    EXPECT_GT(taken, 0);
  }
}

} // namespace
} // namespace fmt_test
