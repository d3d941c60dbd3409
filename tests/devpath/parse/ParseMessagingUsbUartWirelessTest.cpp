/*
 * Pins the bytes that text for UART, USB class, USB WWID, Unit, Bluetooth and Wi-Fi nodes turns
 * into. Rows pair a node's text with its whole expected node in hex, and cover defaults,
 * wildcards, quoting and cut-off values. The WWID test also checks node lengths near the 16-bit
 * limit, with 0 expected for a serial number that does not fit.
 */
#include <gtest/gtest.h>

#include "tests/devpath/parse/NodeTestSupport.h"

namespace devpath_test {
namespace {

using UsbUartWirelessTest = NodeParseTest;

// DEFAULT means 115200 baud (0x1C200) and 8 data bits, but 0 for stop bits. Stop bits 1, 1.5 and 2
// are stored as 1, 2 and 3; "1.50" is no keyword and reads as the number 1.
TEST_F(UsbUartWirelessTest, UartKeywordsAndParityLetters) {
  ExpectNodes({
      {u"Uart(DEFAULT,DEFAULT,N,1)", "030e 1300 00000000 00c2010000000000 08 01 01"},
      {u"Uart(9600,7,Even,1.5)", "030e 1300 00000000 8025000000000000 07 02 02"},
      {u"Uart(0x123456789ABCDEF0,8,N,1)", "030e 1300 00000000 f0debc9a78563412 08 01 01"},
      {u"Uart(1,1,None,2)", "030e 1300 00000000 0100000000000000 01 01 03"},
      {u"Uart(0,0,Odd,1.50)", "030e 1300 00000000 0000000000000000 00 03 01"},
      {u"Uart(0,0,even,DEFAULT)", "030e 1300 00000000 0000000000000000 00 00 00"},
      {u"Uart(0,0,Mark,D)", "030e 1300 00000000 0000000000000000 00 04 00"},
      {u"Uart(0,0,S,0x9)", "030e 1300 00000000 0000000000000000 00 05 09"},
      {u"Uart(0,default,7,)", "030e 1300 00000000 0000000000000000 00 07 00"},
  });
}

// The named classes fix the class byte and shift the remaining arguments: for UsbAudio the third
// argument is already the subclass. The last three names fix the subclass as well, so their third
// argument is the protocol.
TEST_F(UsbUartWirelessTest, UsbClassNodesUseWildcardsForEmptyFields) {
  ExpectNodes({
      {u"UsbClass()", "030f 0b00 ffff ffff ff ff ff"},
      {u"UsbClass(1,2,3,4,5)", "030f 0b00 0100 0200 03 04 05"},
      {u"UsbAudio(0x46D,0x81D,1,0)", "030f 0b00 6d04 1d08 01 01 00"},
      {u"UsbHID(0,0,,)", "030f 0b00 0000 0000 03 ff ff"},
      // Only empty fields are wildcards; a blank or a text without digits is 0.
      {u"UsbClass( ,x, , ,0)", "030f 0b00 0000 0000 00 00 00"},
      {u"UsbDeviceFirmwareUpdate(0x46D,0x81D,2)", "030f 0b00 6d04 1d08 fe 01 02"},
      {u"UsbIrdaBridge(1,1,1)", "030f 0b00 0100 0100 fe 02 01"},
      {u"UsbTestAndMeasurement(,,)", "030f 0b00 ffff ffff fe 03 ff"},
  });
  // These names differ only in the class byte. Their four arguments are vendor, product, subclass
  // and protocol.
  const struct {
    std::u16string name;
    std::string classHex;
  } fixedClasses[] = {
      {u"UsbCDCControl", "02"},  {u"UsbImage", "06"}, {u"UsbPrinter", "07"},
      {u"UsbMassStorage", "08"}, {u"UsbHub", "09"},   {u"UsbCDCData", "0a"},
      {u"UsbSmartCard", "0b"},   {u"UsbVideo", "0e"}, {u"UsbDiagnostic", "dc"},
      {u"UsbWireless", "e0"},
  };
  for (const auto& c : fixedClasses) {
    EXPECT_EQ(NodeHex(c.name + u"(1,2,3,4)"), "030f0b0001000200" + c.classHex + "0304")
        << host::AsciiText(c.name);
  }
}

// The interface number is the third argument but is stored first. A quote is removed only if it
// has a partner at the other end; a lone one stays in the serial number.
TEST_F(UsbUartWirelessTest, UsbWwidSerialNumberLosesOnePairOfQuotes) {
  ExpectNodes({
      {u"UsbWwid(0x1,0x2,0,\"AB12\")", "0310 1200 0000 0100 0200 4100 4200 3100 3200"},
      {u"UsbWwid(1,2,3,\"\")", "0310 0a00 0300 0100 0200"},
      {u"UsbWwid(1,2,3,\"AB)", "0310 1000 0300 0100 0200 2200 4100 4200"},
      {u"UsbWwid(1,2,3,\")", "0310 0c00 0300 0100 0200 2200"},
      {u"UsbWwid(1,2,3,A,B)", "0310 0c00 0300 0100 0200 4100"},
      {u"UsbWwid(1,2,3,\u00e9)", "0310 0c00 0300 0100 0200 e900"},
      {u"UsbWwid(1,2,3,\u0141)", "0310 0c00 0300 0100 0200 4101"}, // whole CHAR16
  });
  // The length is 10 + 2 * 32762 = 65534, as no terminator is stored. Quotes are taken off before
  // the limit is applied, so the quoted text fits too.
  EXPECT_EQ(NodeLength(u"UsbWwid(1,2,3," + Repeat(u"s", 32762) + u")"), 65534u);
  EXPECT_EQ(NodeLength(u"UsbWwid(1,2,3,\"" + Repeat(u"s", 32762) + u"\")"), 65534u);
  EXPECT_EQ(NodeLength(u"UsbWwid(1,2,3," + Repeat(u"s", 32763) + u")"), 0u);
  // 10 + 2 * 32765 = 65540 would wrap to 4 in 16 bits.
  EXPECT_EQ(NodeLength(u"UsbWwid(1,2,3," + Repeat(u"s", 32765) + u")"), 0u);
}

// A Bluetooth address must be plain digits; colons leave it zero. The Wi-Fi name fills 32 bytes,
// padded with zeros or cut, so a full one has no terminator.
TEST_F(UsbUartWirelessTest, UnitBluetoothAndWiFi) {
  ExpectNodes({
      {u"Unit(0x101)", "0311 0500 01"},
      {u"Bluetooth(0123456789AB)", "031b 0a00 0123456789ab"},
      {u"Bluetooth(01:23:45:67:89:AB)", "031b 0a00 000000000000"},
      {u"BluetoothLE(0123456789AB,1)", "031e 0b00 0123456789ab 01"},
      {u"Wi-Fi(Home)", "031c 2400 486f6d65" + Zeros(28)},
      {u"Wi-Fi()", "031c 2400" + Zeros(32)},
      {u"Wi-Fi(" + Repeat(u"abcd", 10) + u")", "031c 2400" + Times("61626364", 8)},
  });
}

} // namespace
} // namespace devpath_test
