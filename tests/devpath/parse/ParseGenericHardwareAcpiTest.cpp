/*
 * Compares whole nodes of the generic, hardware and ACPI kinds with their expected bytes, then
 * tries the sizes around the 16-bit length limit. Short nodes go through ExpectNodes as hex, while
 * nodes of thousands of bytes are checked by NodeLength, where 0 means that the routine returned
 * null. Expected hex starts with the type byte, the subtype byte and the length in two bytes, low
 * byte first.
 */
#include <gtest/gtest.h>

#include "tests/devpath/parse/NodeTestSupport.h"

namespace devpath_test {
namespace {

using GenericHardwareAcpiTest = NodeParseTest;

const std::u16string Guid = u"00112233-4455-6677-8899-AABBCCDDEEFF";
// The first three GUID fields are stored low byte first, so 00112233 becomes 33221100; the last
// eight bytes keep the order of the text.
const std::string GuidHex = "33221100 5544 7766 8899aabbccddeeff";

// Values are cut to the width of their field: 300 is 0x12C and leaves 2c as the device, which is
// stored after the function. In raw data an odd last digit is dropped, so 123 gives the single
// byte 12, but a character that is not a hex digit turns all the data to zeros of the same size,
// as 12G4 shows. The BMC address is read as hex with or without 0x.
TEST_F(GenericHardwareAcpiTest, RawAndHardwareNodes) {
  ExpectNodes({
      {u"Pci(0x1F,0x7)", "0101 0600 07 1f"},
      {u"Pci()", "0101 0600 00 00"},
      {u"Pci(300,1)", "0101 0600 01 2c"},
      {u"Path(1,1,0002)", "0101 0600 0002"},
      {u"Path(1)", "0100 0400"},
      {u"Path(0x205,0x1FF,ab)", "05ff 0500 ab"},
      {u"HardwarePath(1,123)", "0101 0500 12"},
      {u"HardwarePath(1,12G4)", "0101 0600 0000"},
      {u"AcpiPath(7,0A)", "0207 0500 0a"},
      {u"Msg(7,0A)", "0307 0500 0a"},
      {u"MediaPath(7,0A)", "0407 0500 0a"},
      {u"BbsPath(7,0A)", "0507 0500 0a"},
      {u"PcCard(0x102)", "0102 0500 02"},
      {u"MemoryMapped(11,0x1000,0x1FFF)", "0103 1800 0b000000 0010000000000000 ff1f000000000000"},
      {u"Ctrl(0x1234567)", "0105 0800 67452301"},
      {u"BMC(1,1000)", "0106 0d00 01 0010000000000000"},
      {u"BMC(1,0x1000)", "0106 0d00 01 0010000000000000"},
  });
}

// Odd digits count differently here than in HardwarePath: 123 takes two bytes, both zero, so the
// length is 4 + 16 + 2 = 22 (0x16). A GUID in braces is not read and leaves 16 zero bytes, yet the
// data after it is still stored.
TEST_F(GenericHardwareAcpiTest, VendorNodeDataAndGuid) {
  ExpectNodes({
      {u"VenHw(" + Guid + u",0102)", "0104 1600" + GuidHex + "0102"},
      {u"VenHw(" + Guid + u",123)", "0104 1600" + GuidHex + "0000"},
      {u"VenHw(" + Guid + u")", "0104 1400" + GuidHex},
      {u"VenHw({" + Guid + u"},0102)", "0104 1600" + Zeros(16) + "0102"},
  });
}

// The three letters take 5 bits each, with A as 1: P, N, P are 16, 14, 16 and pack to 0x41D0,
// stored as d0 41. The hex digits fill the upper 16 bits and lose what does not fit, so 10A03
// gives 0A03. Lower case packs the same, and a missing letter counts as 0. Names such as PciRoot
// supply a fixed id and take only the UID from the text.
TEST_F(GenericHardwareAcpiTest, AcpiNodesPackEisaIds) {
  ExpectNodes({
      {u"Acpi(PNP0A03,0)", "0201 0c00 d041030a 00000000"},
      {u"Acpi(pnp0a03,0)", "0201 0c00 d041030a 00000000"},
      {u"Acpi(PNP10A03,0)", "0201 0c00 d041030a 00000000"},
      {u"Acpi(HWP0002,0x10)", "0201 0c00 f0220200 10000000"},
      {u"Acpi(PN,5)", "0201 0c00 c0410000 05000000"},
      {u"Acpi()", "0201 0c00 00000000 00000000"},
      {u"PciRoot(1)", "0201 0c00 d041030a 01000000"},
      {u"PciRoot()", "0201 0c00 d041030a 00000000"},
      {u"PcieRoot(2)", "0201 0c00 d041080a 02000000"},
      {u"Floppy(0)", "0201 0c00 d0410406 00000000"},
      {u"Keyboard(0)", "0201 0c00 d0410103 00000000"},
      {u"Serial(1)", "0201 0c00 d0410105 01000000"},
      {u"ParallelPort(0)", "0201 0c00 d0410104 00000000"},
  });
}

// The fixed part is 19 bytes: the header, three 4-byte ids and the zero bytes that end three
// strings. ABC, DE and F add 6, giving 25 (0x19). AcpiExp takes its third argument as UIDSTR, so
// it stands between two empty strings and the numeric UID stays 0. A CID written as a number,
// 0x0A08, is stored as 0.
TEST_F(GenericHardwareAcpiTest, ExpandedAcpiStrings) {
  ExpectNodes({
      // UIDSTR is stored before CIDSTR although the text gives CIDSTR first.
      {u"AcpiEx(PNP0A03,PNP0A08,5,ABC,DE,F)",
       "0202 1900 d041030a 05000000 d041080a 41424300 4600 444500"},
      {u"AcpiEx(PNP0A03,PNP0A08,5)", "0202 1300 d041030a 05000000 d041080a 000000"},
      {u"AcpiExp(PNP0A03,0,ABC)", "0202 1600 d041030a 00000000 00000000 00 414243 00 00"},
      {u"AcpiExp(PNP0A03,0x0A08,X)", "0202 1400 d041030a 00000000 00000000 00 58 00 00"},
      {u"AcpiExp(PNP0A03,PNP0A08,X)", "0202 1400 d041030a 00000000 d041080a 00 58 00 00"},
  });
}

// The length is 4 + 4 x values, with one zero value when the list is empty. Each value keeps its
// low 32 bits, so 0x100000001 is stored as 1.
TEST_F(GenericHardwareAcpiTest, AcpiAdrListEndsAtTheFirstEmptyValue) {
  ExpectNodes({
      {u"AcpiAdr(1,2,3)", "0203 1000 01000000 02000000 03000000"},
      {u"AcpiAdr(1,,3)", "0203 0800 01000000"},
      // Only an empty argument ends the list, not a value of 0 or a blank.
      {u"AcpiAdr(1,0, ,4)", "0203 1400 01000000 00000000 00000000 04000000"},
      {u"AcpiAdr()", "0203 0800 00000000"},
      {u"AcpiAdr(0x100000001)", "0203 0800 01000000"},
  });
}

// The node is allocated once, sized from the count of its values, so its cost
// stays linear in the number of values; a failed allocation leaves nothing.
TEST_F(GenericHardwareAcpiTest, AcpiAdrAllocatesItsNodeOnce) {
  // Each text ends in a comma, and the empty argument after it ends the list, so the node holds
  // exactly this many values: 3 give 16 bytes.
  for (const size_t values : {1, 3, 1000}) {
    const std::u16string text = u"AcpiAdr(" + Repeat(u"7,", values) + u")";
    const uint64_t before = pool.Allocations();
    EXPECT_EQ(NodeLength(text), 4 + 4 * values) << values;
    EXPECT_EQ(pool.Allocations() - before, 1u) << values;
    // The next allocation is the node itself, so the routine returns null and NodeLength gives 0.
    pool.FailNthAllocation(1);
    EXPECT_EQ(NodeLength(text), 0u) << values;
    EXPECT_EQ(pool.LiveBlocks(), 0u) << values;
  }
}

// Nodes sized from their text stop at 65,535 bytes instead of wrapping the
// 16-bit length: each limit is tested one past it, and where a wrapped
// length would still be a valid node size (65,540 wraps to 4).
TEST_F(GenericHardwareAcpiTest, NodesSizedFromTextNeverPass65535Bytes) {
  // Two hex digits make one byte, so 131,062 digits are 65,531 bytes and reach 65,535 with the
  // header. One more digit is dropped by HardwarePath but adds a byte in VenHw, where 20 + 65,516
  // is too long. For the ACPI strings the limit is 65,535 - 19 = 65,516 characters.
  const struct {
    std::u16string text;
    size_t length;
  } cases[] = {
      {u"HardwarePath(1," + Repeat(u"0", 131062) + u")", 65535},
      {u"HardwarePath(1," + Repeat(u"0", 131063) + u")", 65535},
      {u"HardwarePath(1," + Repeat(u"0", 131064) + u")", 0},
      {u"HardwarePath(1," + Repeat(u"0", 131072) + u")", 0}, // 65,540 would wrap to 4
      {u"HardwarePath(1," + Repeat(u"0", 300000) + u")", 0},
      {u"VenHw(" + Guid + u"," + Repeat(u"0", 2 * 65515) + u")", 65535},
      {u"VenHw(" + Guid + u"," + Repeat(u"0", 2 * 65515 + 1) + u")", 0},
      {u"VenHw(" + Guid + u"," + Repeat(u"0", 2 * 65520) + u")", 0},
      {u"AcpiEx(PNP0A03,0,0," + Repeat(u"A", 65516) + u")", 65535},
      {u"AcpiEx(PNP0A03,0,0," + Repeat(u"A", 65517) + u")", 0},
      {u"AcpiEx(PNP0A03,0,0," + Repeat(u"A", 65521) + u")", 0},
      // 19 + 65,530 + 10 would wrap to 23 in 16 bits.
      {u"AcpiEx(PNP0A03,0,0," + Repeat(u"A", 65530) + u"," + Repeat(u"B", 10) + u")", 0},
      {u"AcpiExp(PNP0A03,0," + Repeat(u"A", 65516) + u")", 65535},
      {u"AcpiExp(PNP0A03,0," + Repeat(u"A", 65517) + u")", 0},
      {u"AcpiExp(PNP0A03,0," + Repeat(u"A", 65521) + u")", 0},
  };
  for (const auto& c : cases) {
    // The text's size is enough to tell the cases apart; the text itself would flood the output.
    EXPECT_EQ(NodeLength(c.text), c.length) << c.text.size();
  }
}

TEST_F(GenericHardwareAcpiTest, AcpiAdrRefusesMoreValuesThanANodeHolds) {
  // 4 + 4 * 16,382 = 65,532 bytes; one value more passes 65,535.
  EXPECT_EQ(NodeLength(u"AcpiAdr(" + Repeat(u"1,", 16382) + u")"), 65532u);
  // This would need 65,536 bytes, the first size that 16 bits cannot hold.
  EXPECT_EQ(NodeLength(u"AcpiAdr(" + Repeat(u"1,", 16383) + u")"), 0u);
}

} // namespace
} // namespace devpath_test
