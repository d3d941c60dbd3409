/*
 * Pins the text of storage, bus and USB messaging nodes. Tables check how fields are ordered,
 * padded and named, including the USB classes that have a name of their own. The serial number
 * tests also watch the pool: one counts allocations to show that no temporary copy is made, and
 * the other makes them fail, first in a direct call and then in a whole-path call that has to
 * report the error.
 */
#include <gtest/gtest.h>

#include "devpath/format/FormatMessagingStorageUsb.h"
#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

// SasEx: address 0x5000000000000001 and Lun 0 big-endian, then topology and port 2.
std::string SasExData(const char* topology) {
  // Address and Lun are big-endian here, so the digits appear in the text in the order they are
  // written.
  return std::string("5000000000000001") + "0000000000000000" + topology + "0200";
}
// The port stands last in the node but before the topology in the text, which lets all rows share
// this head.
const std::string SasExHead = "SasEx(0x5000000000000001,0x0000000000000000,0x2,";
// UsbClass: vendor 0x46D, product 0xC52, then class, subclass, protocol.
std::string UsbClassData(const char* classSubProtocol) {
  return std::string("6D04520C") + classSubProtocol;
}

class StorageUsbFormat : public PoolFixture {};

TEST_F(StorageUsbFormat, StorageAndBusNodes) {
  // The topology byte decides by its low nibble first: 0x70 has device bits set but a nibble of 0,
  // so it prints NoTopology and zeros. 0x83 prints as a number. For NVMe the identifier fills node
  // offsets 8 to 15 and is printed from the last byte to the first, so stored 01 to 08 reads 08-07
  // down to 01. Fibre values are little-endian and unpadded, while FibreEx keeps node order and
  // all 16 digits.
  CheckCases({
      {"ata channel 2 is primary", 3, 1, "02000300", Plain, "Ata(Primary,Master,0x3)"},
      {"ata secondary slave", 3, 1, "01010000", Plain, "Ata(Secondary,Slave,0x0)"},
      {"ata display shows lun only", 3, 1, "01011000", Display, "Ata(0x10)"},
      {"scsi", 3, 2, "01000200", Plain, "Scsi(0x1,0x2)"},
      {"fibre little-endian", 3, 3,
       "00000000"
       "0201000000000000"
       "0100000000000000",
       Plain, "Fibre(0x102,0x1)"},
      {"fibre ex in node order", 3, 21,
       "00000000"
       "0000000000000102"
       "00000000000000AB",
       Plain, "FibreEx(0x0000000000000102,0x00000000000000AB)"},
      {"sas ex sata internal no bay", 3, 22, SasExData("1100"), Plain,
       SasExHead + "SATA,Internal,Direct,0)"},
      {"sas ex external bay 3", 3, 22, SasExData("2202"), Plain,
       SasExHead + "SAS,External,Direct,0x3)"},
      {"sas ex no topology", 3, 22, SasExData("0000"), Plain, SasExHead + "NoTopology,0,0,0)"},
      {"sas ex device bits without topology", 3, 22, SasExData("7000"), Plain,
       SasExHead + "NoTopology,0,0,0)"},
      {"sas ex numeric topology", 3, 22, SasExData("8300"), Plain, SasExHead + "0x83,0,0,0)"},
      {"nvme eui from byte 15 down", 3, 23,
       "01000000"
       "0102030405060708",
       Plain, "NVMe(0x1,08-07-06-05-04-03-02-01)"},
      {"ufs", 3, 25, "0102", Plain, "UFS(0x1,0x2)"},
      {"sd", 3, 26, "03", Plain, "SD(0x3)"},
      {"emmc", 3, 29, "04", Plain, "eMMC(0x4)"},
      {"1394 guid with leading zeros", 3, 4,
       "00000000"
       "3412000000000000",
       Plain, "I1394(0000000000001234)"},
      {"usb", 3, 5, "0301", Plain, "USB(0x3,0x1)"},
      {"unit", 3, 17, "05", Plain, "Unit(0x5)"},
      {"sata", 3, 18, "0100FFFF0000", Plain, "Sata(0x1,0xFFFF,0x0)"},
      {"i2o", 3, 6, "07000000", Plain, "I2O(0x7)"},
      {"infiniband", 3, 9,
       std::string("01000000") + GlobalGuidHex +
           "0200000000000000"
           "0300000000000000"
           "0400000000000000",
       Plain, std::string("Infiniband(0x1,") + GlobalGuidText + ",0x2,0x3,0x4)"},
  });
}

TEST_F(StorageUsbFormat, UsbClassNamesAndApplicationSubclasses) {
  // A named class drops the class number and prints subclass and protocol. Class 0xFE is named by
  // its subclass, 1 to 3, and so prints the protocol alone; subclass 4 falls back to UsbClass with
  // all three numbers, as do the classes without a name.
  CheckCases({
      {"hid", 3, 15, UsbClassData("030102"), Plain, "UsbHID(0x46D,0xC52,0x1,0x2)"},
      {"audio", 3, 15, UsbClassData("010000"), Plain, "UsbAudio(0x46D,0xC52,0x0,0x0)"},
      {"cdc control", 3, 15, UsbClassData("020000"), Plain, "UsbCDCControl(0x46D,0xC52,0x0,0x0)"},
      {"image", 3, 15, UsbClassData("060000"), Plain, "UsbImage(0x46D,0xC52,0x0,0x0)"},
      {"printer", 3, 15, UsbClassData("070000"), Plain, "UsbPrinter(0x46D,0xC52,0x0,0x0)"},
      {"mass storage", 3, 15, UsbClassData("080650"), Plain,
       "UsbMassStorage(0x46D,0xC52,0x6,0x50)"},
      {"hub", 3, 15, UsbClassData("090000"), Plain, "UsbHub(0x46D,0xC52,0x0,0x0)"},
      {"cdc data", 3, 15, UsbClassData("0A0000"), Plain, "UsbCDCData(0x46D,0xC52,0x0,0x0)"},
      {"smart card", 3, 15, UsbClassData("0B0000"), Plain, "UsbSmartCard(0x46D,0xC52,0x0,0x0)"},
      {"video", 3, 15, UsbClassData("0E0000"), Plain, "UsbVideo(0x46D,0xC52,0x0,0x0)"},
      {"diagnostic", 3, 15, UsbClassData("DC0000"), Plain, "UsbDiagnostic(0x46D,0xC52,0x0,0x0)"},
      {"wireless", 3, 15, UsbClassData("E00000"), Plain, "UsbWireless(0x46D,0xC52,0x0,0x0)"},
      {"firmware update", 3, 15, UsbClassData("FE0100"), Plain,
       "UsbDeviceFirmwareUpdate(0x46D,0xC52,0x0)"},
      {"irda", 3, 15, UsbClassData("FE0201"), Plain, "UsbIrdaBridge(0x46D,0xC52,0x1)"},
      {"test and measurement", 3, 15, UsbClassData("FE0302"), Plain,
       "UsbTestAndMeasurement(0x46D,0xC52,0x2)"},
      {"application subclass 4", 3, 15, UsbClassData("FE0400"), Plain,
       "UsbClass(0x46D,0xC52,0xFE,0x4,0x0)"},
      {"class 0", 3, 15, UsbClassData("000102"), Plain, "UsbClass(0x46D,0xC52,0x0,0x1,0x2)"},
      {"class 4", 3, 15, UsbClassData("040000"), Plain, "UsbClass(0x46D,0xC52,0x4,0x0,0x0)"},
      {"class 5", 3, 15, UsbClassData("050000"), Plain, "UsbClass(0x46D,0xC52,0x5,0x0,0x0)"},
      {"class 255 wildcard", 3, 15, "FFFFFFFFFFFFFF", Plain,
       "UsbClass(0xFFFF,0xFFFF,0xFF,0xFF,0xFF)"},
  });
}

TEST_F(StorageUsbFormat, UsbWwidSerialNumbers) {
  // InterfaceNumber 0, VendorId 1, ProductId 2.
  const std::string ids = "000001000200";
  // The node starts with the interface number, but the text prints it third. The serial has no
  // length field: it runs to a terminator or to the last whole 16-bit character of the node. A
  // comma sends the node to the generic form, whereas a quote is printed unescaped.
  CheckCases({
      {"unterminated serial is copied", 3, 16, ids + WideHex("AB12", false), Plain,
       "UsbWwid(0x1,0x2,0x0,\"AB12\")"},
      {"terminated serial in place", 3, 16, ids + WideHex("AB"), Plain,
       "UsbWwid(0x1,0x2,0x0,\"AB\")"},
      {"empty serial", 3, 16, ids, Plain, "UsbWwid(0x1,0x2,0x0,\"\")"},
      {"odd trailing byte ignored", 3, 16, ids + WideHex("Z", false) + "41", Plain,
       "UsbWwid(0x1,0x2,0x0,\"Z\")"},
      {"serial with a comma is generic", 3, 16, ids + WideHex("A,B", false), Plain,
       "Msg(16," + ids + "41002C004200)"},
      {"quote in the serial is kept", 3, 16, ids + WideHex("\"", false), Plain,
       "UsbWwid(0x1,0x2,0x0,\"\"\")"},
  });
  // The serial number is written straight from the node, terminated or not,
  // so the text is the only block allocated.
  const auto allocations = [&](const std::string& serial) {
    const UINT64 before = pool.Allocations();
    EXPECT_EQ(FormatNode(Node(3, 16, ids + serial), Plain), "UsbWwid(0x1,0x2,0x0,\"AB\")");
    return pool.Allocations() - before;
  };
  EXPECT_EQ(allocations(WideHex("AB")), 1u);
  // A temporary terminated copy of the serial would raise this count to 2.
  EXPECT_EQ(allocations(WideHex("AB", false)), 1u);
}

// When the routine's room cannot be had the buffer is marked failed (earlier
// text freed, nothing written) and the whole-path walker reports it.
TEST_F(StorageUsbFormat, UsbWwidRoomFailureFailsTheBuffer) {
  const auto node = Node(3, 16, "000001000200" + WideHex("SN", false));
  TextBuffer buffer{};
  AppendFormatted(&buffer, u"Pci(0x0,0x0)/");
  ASSERT_NE(buffer.Text, nullptr);
  // Armed only after the earlier text has its block, so the failure hits the room the routine asks
  // for.
  pool.FailNthAllocation(1);
  FormatUsbWwid(&buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data()), FALSE,
                FALSE);
  EXPECT_TRUE(TextBufferFailed(&buffer));
  EXPECT_EQ(buffer.Text, nullptr);
  // Failure is sticky: later appends return null and write nothing, so a caller can check once at
  // the end.
  EXPECT_EQ(AppendFormatted(&buffer, u"more"), nullptr);
  EXPECT_TRUE(TextBufferFailed(&buffer));

  pool.FailNthAllocation(1); // the path's one text block
  // The joined path is a temporary that lives until the end of this statement, which covers the
  // call. The added 4 is the size of the end node.
  const FormattedText result =
      FormatDevicePath(Join({node, EndNode()}).data(), node.size() + 4, FALSE, FALSE);
  EXPECT_EQ(result.Status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(result.Error, TextFormatOutOfMemory);
  EXPECT_EQ(result.Text, nullptr);
}

} // namespace
} // namespace fmt_test
