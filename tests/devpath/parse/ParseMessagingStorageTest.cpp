/*
 * Pins the bytes that text for storage and vendor messaging nodes turns into, from Ata and Scsi to
 * SAS and NVMe. The rows give a node's text and its whole expected node in hex. Between them they
 * fix which keywords are known, how wide each number is stored, in which byte order, and what
 * empty or unreadable arguments become.
 */
#include <gtest/gtest.h>

#include "tests/devpath/parse/NodeTestSupport.h"

namespace devpath_test {
namespace {

using MessagingStorageTest = NodeParseTest;

// The first three GUID groups are stored little-endian and the last eight bytes in text order, so
// 00112233 becomes 33 22 11 00 while AABB stays AA BB.
const std::u16string Guid = u"00112233-4455-6677-8899-AABBCCDDEEFF";
const std::string GuidHex = "33221100 5544 7766 8899aabbccddeeff";

// Text that is no keyword is read as a number, so "secondary" ends up as 0. Flow control takes no
// numbers: 2 is stored as 0.
TEST_F(MessagingStorageTest, KeywordsMatchOnlyTheWholeTextInTheSameCase) {
  ExpectNodes({
      {u"Ata(Secondary,Slave,3)", "0301 0800 01 01 0300"},
      {u"Ata(Primary,Master,0)", "0301 0800 00 00 0000"},
      {u"Ata(2,3,0x10)", "0301 0800 02 03 1000"},
      {u"Ata(secondary,Slave ,1)", "0301 0800 00 00 0100"},
      {u"Ata(Second,Sla,1)", "0301 0800 00 00 0100"}, // a prefix is no keyword
      {u"UartFlowCtrl(XonXoff)", "030a 1800 9d9a4937 2f54 894c a02635da142094e4 02000000"},
      {u"UartFlowCtrl(Hardware)", "030a 1800 9d9a4937 2f54 894c a02635da142094e4 01000000"},
      {u"UartFlowCtrl(2)", "030a 1800 9d9a4937 2f54 894c a02635da142094e4 00000000"},
      {u"UartFlowCtrl(xonxoff)", "030a 1800 9d9a4937 2f54 894c a02635da142094e4 00000000"},
  });
}

// Numbers are cut to the field's width, so 0x10000 becomes 0 in a 16-bit field. Fibre stores
// 0x0102 low byte first, FibreEx high byte first. I1394 reads 10 as hexadecimal. An empty Sata
// port multiplier becomes 0xFFFF, unlike an explicit 0.
TEST_F(MessagingStorageTest, NumberFieldsKeepTheirLowBytesAndByteOrder) {
  ExpectNodes({
      {u"Ata()", "0301 0800 00 00 0000"},
      {u"Scsi(0x10000,1)", "0302 0800 0000 0100"},
      {u"Fibre(0x0102,1)", "0303 1800 00000000 0201000000000000 0100000000000000"},
      {u"FibreEx(0x0102,1)", "0315 1800 00000000 0000000000000102 0000000000000001"},
      {u"I1394(10)", "0304 1000 00000000 1000000000000000"},
      {u"USB(3,0x101)", "0305 0600 03 01"},
      {u"I2O(0x12345678)", "0306 0800 78563412"},
      {u"Infiniband(1," + Guid + u",2,3,4)",
       "0309 3000 01000000" + GuidHex + "0200000000000000 0300000000000000 0400000000000000"},
      {u"Infiniband(1,junk,2)", "0309 3000 01000000" + Zeros(16) + "02" + Zeros(23)},
      {u"UFS(1,2)", "0319 0600 01 02"},
      {u"SD(3)", "031a 0500 03"},
      {u"eMMC(0x104)", "031d 0500 04"},
      {u"Sata(1,,2)", "0312 0a00 0100 ffff 0200"},
      {u"Sata(1,0,2)", "0312 0a00 0100 0000 0200"},
      {u"Sata(1, ,2)", "0312 0a00 0100 0000 0200"}, // a blank is not empty
      {u"Sata()", "0312 0a00 0000 ffff 0000"},
  });
}

// Only VenMsg takes its GUID and data from the text; the other names stand for fixed GUIDs, and an
// argument to them changes nothing.
TEST_F(MessagingStorageTest, VendorMessagingNodes) {
  ExpectNodes({
      {u"VenMsg(" + Guid + u",ab)", "030a 1500" + GuidHex + "ab"},
      {u"VenPcAnsi(anything)", "030a 1400 5347c1e0 bef9 d211 9a0c0090273fc14d"},
      {u"VenPcAnsi()", "030a 1400 5347c1e0 bef9 d211 9a0c0090273fc14d"},
      {u"VenVt100()", "030a 1400 6560a6df 19b4 d311 9a2d0090273fc14d"},
      {u"VenVt100Plus()", "030a 1400 0bc7ae7b e057 764c 8e872f9e28088343"},
      {u"VenUtf8()", "030a 1400 d6a015ad ec8b cf4a a073d01de77e2d88"},
      {u"DebugPort()", "030a 1400 d2e8a4eb 5838 ec41 a2812647ba9660d0"},
  });
}

// The topology's low byte is built from parts: 2 when a bay is given or 1 when it is 0, plus 0x10
// for SATA, 0x20 for External and 0x40 for Expanded, which makes 0x72 in the first row. The next
// byte is the bay less one. With NoTopology or a plain number, location, connection and bay are
// ignored.
TEST_F(MessagingStorageTest, SasNodesAndTheirTopology) {
  const std::string sasGuid = "b4dd87d4 8b00 d911 afdc001083ffca4d";
  ExpectNodes({
      {u"SAS(0x1234,5,2,SATA,External,Expanded,3,5)",
       "030a 2c00" + sasGuid + "05000000 3412000000000000 0500000000000000 7202 0200"},
      {u"SasEx(0x1234,5,2,SAS,Internal,Direct,0,9)",
       "0316 1800 0000000000001234 0000000000000005 0100 0200"},
      {u"SasEx(0,0,0,NoTopology,External,Expanded,3)", "0316 1800" + Zeros(16) + "0000 0000"},
      {u"SasEx(0,0,0,0x35,External)", "0316 1800" + Zeros(16) + "3500 0000"},
      {u"SasEx(0,0,0,sata,External,Expanded,3)", "0316 1800" + Zeros(16) + "0000 0000"},
      // Numbers for location and connection keep 1 and 2 bits; bay 0x100
      // keeps the low 8 bits of bay - 1.
      {u"SasEx(0,0,0,SAS,1,2,0)", "0316 1800" + Zeros(16) + "a100 0000"},
      {u"SasEx(0,0,0,SAS,3,7,0x100)", "0316 1800" + Zeros(16) + "e2ff 0000"},
  });
}

// The first piece goes into the last byte and later ones move towards the front, so 1-2 ends in 02
// 01. Each piece keeps its low 8 bits, and a ninth piece is dropped.
TEST_F(MessagingStorageTest, NvmeEui64PiecesFillFromTheTop) {
  ExpectNodes({
      {u"NVMe(1,00-11-22-33-44-55-66-77)", "0317 1000 01000000 7766554433221100"},
      {u"NVMe(1,1-2)", "0317 1000 01000000 0000000000000201"},
      {u"NVMe(0x10,1FF-100)", "0317 1000 10000000 00000000000000ff"},
      {u"NVMe(1,1-2-3-4-5-6-7-8-9)", "0317 1000 01000000 0807060504030201"},
      {u"NVMe()", "0317 1000 00000000 0000000000000000"},
  });
}

} // namespace
} // namespace devpath_test
