/*
 * Pins the exact text that hardware, ACPI and vendor device path nodes turn into. Most tests feed
 * CheckCases rows made of a label, the node's type and subtype, its payload in hex, the flags and
 * the expected text; numbers in a payload are little-endian. Two further tests call a routine
 * directly on a TextBuffer, which shows what it does before the path walker steps in. The last one
 * sends whole paths through FormatPath, where a payload that a direct call prints by name can come
 * out in the generic form.
 */
#include <gtest/gtest.h>

#include <memory>

#include "devpath/format/FormatHardwareAcpiVendor.h"
#include "devpath/format/NodeFormatterTable.h"
#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

const std::string Guid = GlobalGuidHex;
const std::string G = GlobalGuidText;
// GUIDs are written in node byte order, where the first three fields are little-endian: 6560A6DF
// 19B4 D311 prints as DFA66065-B419-11D3, while the last eight bytes keep their order.
const std::string Vt100Guid = "6560A6DF19B4D3119A2D0090273FC14D";
const std::string FlowGuid = "9D9A49372F54894CA02635DA142094E4";
const std::string SasGuid = "B4DD87D48B00D911AFDC001083FFCA4D";
// HID/CID bytes of PNP0A03, PNP0A05, PNP0A08, PNP0501.
const std::string Pnp0A03 = "D041030A";
// The low 16 bits, 0x41D0, pack the letters PNP at five bits each (16, 14, 16) and the high 16
// bits hold the product number, so D041050A is 0x0A0541D0 and prints as PNP0A05.
const std::string Pnp0A05 = "D041050A";
const std::string Pnp0A08 = "D041080A";
const std::string Pnp0501 = "D0410105";
const std::string Zero32 = "00000000";

// A SAS vendor node: Reserved, SasAddress 0x1234, Lun 0, topology, port 1.
std::string SasData(const char* topology) {
  // The topology is passed as two bytes in node order, so "2202" is a first byte of 0x22 and a
  // second byte of 0x02. The port follows it in the node but is printed before it.
  return SasGuid + "00000000" + "3412000000000000" + "0000000000000000" + topology + "0100";
}

class HardwareAcpiVendorFormat : public PoolFixture {};

TEST_F(HardwareAcpiVendorFormat, FixedFormsPrintTheirFieldsInTextOrder) {
  // The first row gives the two bytes different values because the node stores the function first
  // and the text prints it last. In the BMC row one byte precedes the address, which puts it at
  // node offset 5, so it cannot be read as an aligned 64-bit value.
  CheckCases({
      {"device before function", 1, 1, "071F", Plain, "Pci(0x1F,0x7)"},
      {"pc card", 1, 2, "05", Plain, "PcCard(0x5)"},
      {"memory mapped", 1, 3,
       "0B000000"
       "0010000000000000"
       "FF1F000000000000",
       Plain, "MemoryMapped(0xB,0x1000,0x1FFF)"},
      {"controller", 1, 5, "2A000000", Plain, "Ctrl(0x2A)"},
      {"bmc unaligned address", 1, 6,
       "01"
       "00100000000000C0",
       Plain, "BMC(0x1,0xC000000000001000)"},
  });
}

TEST_F(HardwareAcpiVendorFormat, AcpiUsesShortNamesOnlyForPnpIds) {
  // A short name needs both the PNP letters and a known product number. PNP0A05 has the letters
  // but no short name, and 0x000041D1 differs from the PNP letter code 0x41D0 in its lowest bit
  // only, so it must print as a plain number padded to eight digits.
  CheckCases({
      {"pci root", 2, 1, Pnp0A03 + Zero32, Plain, "PciRoot(0x0)"},
      {"pcie root", 2, 1, Pnp0A08 + "01000000", Both, "PcieRoot(0x1)"},
      {"floppy", 2, 1, "D0410406" + Zero32, Plain, "Floppy(0x0)"},
      {"keyboard", 2, 1, "D0410103" + Zero32, Plain, "Keyboard(0x0)"},
      {"serial", 2, 1, Pnp0501 + Zero32, Plain, "Serial(0x0)"},
      {"parallel", 2, 1, "D0410104" + Zero32, Plain, "ParallelPort(0x0)"},
      {"other pnp product", 2, 1, Pnp0A05 + Zero32, Plain, "Acpi(PNP0A05,0x0)"},
      {"not pnp letters", 2, 1, "78563412" + Zero32, Plain, "Acpi(0x12345678,0x0)"},
      {"all 16 letter bits compared, hid zero-filled", 2, 1, "D1410000" + Zero32, Plain,
       "Acpi(0x000041D1,0x0)"},
  });
}

TEST_F(HardwareAcpiVendorFormat, AcpiExChoosesItsFormByFlagsAndStrings) {
  // Strings in node order: HIDSTR, UIDSTR, CIDSTR.
  const std::string rootUidAb = Pnp0A03 + Zero32 + Zero32 + "00" + AsciiHex("ab") + "00";
  // Every string is set, and each to a different text, so a mix-up of fields would show. The node
  // stores h, ab, c, while the full text form prints them as h, c, ab, with the UID string last.
  const std::string full =
      Pnp0A03 + Zero32 + Pnp0A08 + AsciiHex("h") + AsciiHex("ab") + AsciiHex("c");
  // The payload is HID, UID and CID as 32-bit numbers, then the three strings; a tail of "000000"
  // is three empty strings. In display text a root bridge product number in HID or CID gives
  // PciRoot or PcieRoot, and a non-empty UID string replaces the UID number. Without Display, a
  // UID string standing alone selects AcpiExp, which prints a zero CID as 0.
  CheckCases({
      {"display: root by uid string", 2, 2, rootUidAb, Display, "PciRoot(ab)"},
      {"plain: only uid string gives AcpiExp", 2, 2, rootUidAb, Plain, "AcpiExp(PNP0A03,0,ab)"},
      {"display: root by uid number", 2, 2, Pnp0A03 + "07000000" + Zero32 + "000000", Display,
       "PciRoot(0x7)"},
      {"display: hid 0A08 wins over cid 0A03", 2, 2,
       Pnp0A08 + Zero32 + Pnp0A03 + "00" + AsciiHex("x") + "00", Display, "PcieRoot(x)"},
      {"display: cid 0A03 means pci root", 2, 2, Pnp0A05 + "02000000" + Pnp0A03 + "000000", Display,
       "PciRoot(0x2)"},
      {"display: only the product numbers count, not the letters", 2, 2,
       "0100080A03000000" + Zero32 + "000000", Display, "PcieRoot(0x3)"},
      {"plain: full form", 2, 2, full, Plain, "AcpiEx(PNP0A03,PNP0A08,0x0,h,c,ab)"},
      {"display: full strings still root", 2, 2, full, Display, "PciRoot(ab)"},
      {"AcpiExp with cid", 2, 2, Pnp0A05 + Zero32 + Pnp0A03 + "00" + AsciiHex("ab") + "00", Plain,
       "AcpiExp(PNP0A05,PNP0A03,ab)"},
      {"display short form with numbers", 2, 2, Pnp0501 + "05000000" + Pnp0A05 + "000000", Display,
       "AcpiEx(PNP0501,PNP0A05,0x5)"},
      {"display short form with strings", 2, 2,
       Zero32 + Zero32 + Zero32 + AsciiHex("X") + AsciiHex("U") + AsciiHex("C"), Display,
       "AcpiEx(X,C,U)"},
  });
}

TEST_F(HardwareAcpiVendorFormat, AcpiAdrPrintsEveryWholeValue) {
  // The number of values comes from the node length: 12 payload bytes give three 32-bit values.
  CheckCases({
      {"one value", 2, 3, "01000000", Plain, "AcpiAdr(0x1)"},
      {"three values", 2, 3,
       "01000000"
       "02000000"
       "FFFFFFFF",
       Plain, "AcpiAdr(0x1,0x2,0xFFFFFFFF)"},
  });
}

TEST_F(HardwareAcpiVendorFormat, VendorNodesByTypeWithDataAndShortcuts) {
  // In the SAS rows a low nibble of 1 or 2 in the first topology byte means the device bits count:
  // bit 4 selects SATA, bit 5 External, bit 6 Expanded. With a 2 the second byte plus one is the
  // bay, so "2202" prints SAS,External,Direct,0x3. Other nibbles, or bit 7 set, print zeros for
  // those fields. A shortcut whose payload is too short falls back to VenMsg with the raw bytes.
  CheckCases({
      {"hw no data, no comma", 1, 4, Guid, Plain, "VenHw(" + G + ")"},
      {"hw data bytes", 1, 4, Guid + "0102AB", Plain, "VenHw(" + G + ",0102AB)"},
      {"media", 4, 3, Guid + "FF", Plain, "VenMedia(" + G + ",FF)"},
      {"msg without shortcuts", 3, 10, Guid, Shortcuts, "VenMsg(" + G + ")"},
      {"vt100 needs shortcuts", 3, 10, Vt100Guid, Plain,
       "VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)"},
      {"vt100 shortcut", 3, 10, Vt100Guid, Shortcuts, "VenVt100()"},
      {"pc ansi", 3, 10, "5347C1E0BEF9D2119A0C0090273FC14D", Shortcuts, "VenPcAnsi()"},
      {"vt100 plus", 3, 10, "0BC7AE7BE057764C8E872F9E28088343", Shortcuts, "VenVt100Plus()"},
      {"utf8", 3, 10, "D6A015ADEC8BCF4AA073D01DE77E2D88", Shortcuts, "VenUtf8()"},
      {"debug port", 3, 10, "D2E8A4EB5838EC41A2812647BA9660D0", Shortcuts, "DebugPort()"},
      {"shortcut only for messaging", 1, 4, Vt100Guid, Shortcuts,
       "VenHw(DFA66065-B419-11D3-9A2D-0090273FC14D)"},
      {"flow none", 3, 10, FlowGuid + "00000000", Shortcuts, "UartFlowCtrl(None)"},
      {"flow hardware", 3, 10, FlowGuid + "01000000", Shortcuts, "UartFlowCtrl(Hardware)"},
      {"flow xon/xoff from low two bits", 3, 10, FlowGuid + "06000000", Shortcuts,
       "UartFlowCtrl(XonXoff)"},
      {"flow map too short for shortcut", 3, 10, FlowGuid + "01", Shortcuts,
       "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,01)"},
      {"sas external direct bay 3", 3, 10, SasData("2202"), Shortcuts,
       "SAS(0x1234,0x0,0x1,SAS,External,Direct,0x3,0x0)"},
      {"sas sata internal bay 3", 3, 10, SasData("1202"), Shortcuts,
       "SAS(0x1234,0x0,0x1,SATA,Internal,Direct,0x3,0x0)"},
      {"sas no bay", 3, 10, SasData("1100"), Shortcuts,
       "SAS(0x1234,0x0,0x1,SATA,Internal,Direct,0,0x0)"},
      {"sas expanded", 3, 10, SasData("4100"), Shortcuts,
       "SAS(0x1234,0x0,0x1,SAS,Internal,Expanded,0,0x0)"},
      {"sas no topology", 3, 10, SasData("0000"), Shortcuts,
       "SAS(0x1234,0x0,0x1,NoTopology,0,0,0,0x0)"},
      {"sas numeric topology", 3, 10, SasData("0300"), Shortcuts,
       "SAS(0x1234,0x0,0x1,0x3,0,0,0,0x0)"},
      {"sas bit 7", 3, 10, SasData("8100"), Shortcuts, "SAS(0x1234,0x0,0x1,0x81,0,0,0,0x0)"},
      {"sas node too short for shortcut", 3, 10, SasGuid + "0000", Shortcuts,
       "VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,0000)"},
  });
}

TEST_F(HardwareAcpiVendorFormat, FlowControlMapThreeAppendsNothingByItself) {
  const auto node = Node(3, 10, FlowGuid + "03000000");
  TextBuffer buffer{};
  // Low bits of 3 match none of the named modes (0 None, 1 Hardware, 2 XonXoff), so the routine
  // returns without touching the zeroed buffer.
  FormatVendor(&buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data()), FALSE,
               TRUE);
  EXPECT_EQ(buffer.Text, nullptr);
  EXPECT_EQ(buffer.CharCount, 0u);
  // The walker does not let the node vanish: it prints the generic form.
  EXPECT_EQ(FormatNode(node, Shortcuts), "Msg(10," + FlowGuid + "03000000)");
}

// Called directly on nodes shorter than their fields, or with strings not
// ended inside the node, the routines read only the node's own bytes (the
// exact-size heap copies let the address sanitizer see any overread).
TEST_F(HardwareAcpiVendorFormat, RoutinesStayInsideMalformedNodes) {
  struct Case {
    const char* What;
    std::vector<UINT8> Node;
    NodeFormatRoutine Routine;
    int Flags;
    std::string Expected;
  };
  // Rows built with Bytes spell out the header too: "0104 0800" is type 1, subtype 4, length 8. A
  // zero CID prints as @@@0000 because each letter is its five-bit code added to '@'. Once an
  // unended string has used up the node, the strings after it count as empty.
  const Case cases[] = {
      {"vendor below 20 bytes", Bytes("0104 0800 AABBCCDD"), FormatVendor, Plain,
       "HardwarePath(4,AABBCCDD)"},
      {"vendor header only", Bytes("030A 0400"), FormatVendor, Shortcuts, "Msg(10)"},
      {"acpi address below 8 bytes", Bytes("0203 0600 0102"), FormatAcpiAdr, Plain,
       "AcpiPath(3,0102)"},
      {"acpi address leftover bytes", Node(2, 3, "01000000 0200"), FormatAcpiAdr, Plain,
       "AcpiAdr(0x1)"},
      {"hid string runs to the end", Node(2, 2, Pnp0A05 + Zero32 + Zero32 + "4142"), FormatAcpiEx,
       Plain, "AcpiEx(PNP0A05,@@@0000,0x0,AB,,)"},
      {"uid string runs to the end", Node(2, 2, Pnp0A03 + Zero32 + Zero32 + "00" + "6162"),
       FormatAcpiEx, Display, "PciRoot(ab)"},
      {"no string bytes at all", Node(2, 2, Pnp0A05 + Zero32 + Zero32), FormatAcpiEx, Plain,
       "AcpiEx(PNP0A05,@@@0000,0x0,,,)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<UINT8[]> exact(new UINT8[c.Node.size()]);
    std::copy(c.Node.begin(), c.Node.end(), exact.get());
    TextBuffer buffer{};
    c.Routine(&buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(exact.get()),
              (c.Flags & Display) != 0, (c.Flags & Shortcuts) != 0);
    // A failed ASSERT leaves the whole test, not just this row, and so keeps a null Text from
    // being read below.
    ASSERT_NE(buffer.Text, nullptr);
    EXPECT_EQ(host::AsciiText(buffer.Text), c.Expected);
    // The caller owns the text after a direct call and has to free it for each row.
    Free(buffer.Text);
  }
}

// Unended strings, and (unless DisplayOnly asks for the display text) strings
// holding a character the parser reads as syntax.
TEST_F(HardwareAcpiVendorFormat, UnendedAcpiExStringsPrintGenericallyInAPath) {
  const std::string ids = Pnp0A05 + Zero32 + Zero32;
  // An empty HID string, then "u", then "c,d", which becomes 00 7500 632C6400 after the ids.
  const std::string cidComma = ids + AsciiHex("") + AsciiHex("u") + AsciiHex("c,d");
  struct Case {
    const char* What;
    std::string Data;
    int Flags;
    std::string Expected;
  };
  // Printed raw, "c,d" would read as two arguments, so the plain text falls back to hex that still
  // holds every payload byte. The last row reuses the same payload to show that Display alone
  // changes the outcome.
  const Case cases[] = {
      {"hid string runs to the end", ids + "4142", Plain, "AcpiPath(2," + ids + "4142)"},
      {"cid string with a comma", cidComma, Plain, "AcpiPath(2," + ids + "007500632C6400)"},
      {"uid string with a parenthesis", ids + AsciiHex("") + AsciiHex("(") + AsciiHex(""), Plain,
       "AcpiPath(2," + ids + "00280000)"},
      {"display text keeps the raw string", cidComma, Display, "AcpiEx(PNP0A05,c,d,u)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(FormatPath(Join({Node(2, 2, c.Data), EndNode()}), c.Flags), c.Expected);
  }
}

} // namespace
} // namespace fmt_test
