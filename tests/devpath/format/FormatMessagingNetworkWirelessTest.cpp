/*
 * Pins the text of network, serial line, iSCSI and wireless messaging nodes. Table tests cover the
 * named values, the flags and optional tails that a shorter node leaves out. A second group calls
 * the routines directly on short or oddly named nodes and compares that with the text the same
 * node gets inside a path. The last test makes an allocation fail while a buffer already holds
 * text, to check that the whole buffer is given up.
 */
#include <gtest/gtest.h>

#include <memory>

#include "devpath/format/FormatMessagingNetworkWireless.h"
#include "devpath/format/NodeFormatterTable.h"
#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

// IPv4: local 192.168.0.2, remote 192.168.0.1, ports 0, then the rest.
std::string Ipv4Data(const char* protocol, const char* isStatic) {
  // The explicit std::string makes the additions below legal, since two character pointers cannot
  // be added. The node stores the local address first, but the text starts with the remote one.
  return std::string("C0A80002"
                     "C0A80001"
                     "00000000") +
         protocol + isStatic +
         "C0A800FE"
         "FFFFFF00";
}
const std::string Loopback6 = "00000000000000000000000000000001";
const std::string LinkLocal6 = "FE800000000000000000000000000001";
const std::string Gateway6 = "FE8000000000000000000000000000FE";
const std::string Zeros12 = "000000000000000000000000";

class NetworkWirelessFormat : public PoolFixture {};

TEST_F(NetworkWirelessFormat, MacAddressLengthDependsOnIfType) {
  // The address field is 32 bytes whatever the interface type: 6 address bytes and 26 zero bytes,
  // with the type byte after them. Types 0 and 1 print 6 bytes, and type 6 shows the full field.
  const std::string mac = "001122334455" + std::string(52, '0');
  CheckCases({
      {"ethernet prints 6 bytes", 3, 11, mac + "01", Plain, "MAC(001122334455,0x1)"},
      {"if type 0 prints 6 bytes", 3, 11, mac + "00", Plain, "MAC(001122334455,0x0)"},
      {"other if type prints 32 bytes", 3, 11, mac + "06", Plain,
       "MAC(001122334455" + std::string(52, '0') + ",0x6)"},
  });
}

TEST_F(NetworkWirelessFormat, IpNodesFlagsProtocolsAndOrigins) {
  // Protocol numbers are little-endian 16-bit values: "0600" is 6, TCP, and "1100" is 0x11, UDP.
  // The short rows end right after the static or origin byte, and the gateway, mask and prefix are
  // then left out of the text instead of being read past the node. Display keeps only the remote
  // address.
  CheckCases({
      {"ipv4 full", 3, 12, Ipv4Data("0600", "01"), Plain,
       "IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)"},
      {"ipv4 display", 3, 12, Ipv4Data("0600", "01"), Display, "IPv4(192.168.0.1)"},
      {"ipv4 udp dhcp", 3, 12, Ipv4Data("1100", "00"), Plain,
       "IPv4(192.168.0.1,UDP,DHCP,192.168.0.2,192.168.0.254,255.255.255.0)"},
      {"ipv4 other protocol", 3, 12, Ipv4Data("0100", "00"), Plain,
       "IPv4(192.168.0.1,0x1,DHCP,192.168.0.2,192.168.0.254,255.255.255.0)"},
      {"ipv4 without gateway and mask", 3, 12,
       "C0A80002"
       "C0A80001"
       "00000000"
       "0600"
       "01",
       Plain, "IPv4(192.168.0.1,TCP,Static,192.168.0.2)"},
      {"ipv6 full", 3, 13,
       LinkLocal6 + Loopback6 +
           "00000000"
           "1100"
           "01"
           "40" +
           Gateway6,
       Plain,
       "IPv6(0000:0000:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure,"
       "FE80:0000:0000:0000:0000:0000:0000:0001,0x40,FE80:0000:0000:0000:0000:0000:0000:00FE)"},
      {"ipv6 display", 3, 13,
       LinkLocal6 + Loopback6 +
           "00000000"
           "1100"
           "01"
           "40" +
           Gateway6,
       Display, "IPv6(0000:0000:0000:0000:0000:0000:0000:0001)"},
      {"ipv6 static, no prefix when short", 3, 13,
       LinkLocal6 + Loopback6 +
           "00000000"
           "0600"
           "00",
       Plain,
       "IPv6(0000:0000:0000:0000:0000:0000:0000:0001,TCP,Static,"
       "FE80:0000:0000:0000:0000:0000:0000:0001)"},
      {"ipv6 stateful for origin 7", 3, 13,
       Loopback6 + Loopback6 +
           "00000000"
           "0600"
           "07",
       Plain,
       "IPv6(0000:0000:0000:0000:0000:0000:0000:0001,TCP,StatefulAutoConfigure,"
       "0000:0000:0000:0000:0000:0000:0000:0001)"},
  });
}

TEST_F(NetworkWirelessFormat, UartDefaultsParityAndStopBits) {
  // After four reserved bytes come a 64-bit baud rate and one byte each for data bits, parity and
  // stop bits. 00C201 is 0x1C200, or 115200, and 8025 is 0x2580, or 9600. Zero means the default
  // in all four fields; stop bit codes 1, 2 and 3 print as 1, 1.5 and 2, and unknown codes print
  // as x.
  CheckCases({
      {"all default", 3, 14,
       "00000000"
       "0000000000000000"
       "000000",
       Plain, "Uart(DEFAULT,DEFAULT,D,D)"},
      {"115200 8N1", 3, 14,
       "00000000"
       "00C2010000000000"
       "080101",
       Plain, "Uart(115200,8,N,1)"},
      {"even, 1.5", 3, 14,
       "00000000"
       "8025000000000000"
       "070202",
       Plain, "Uart(9600,7,E,1.5)"},
      {"odd, 2", 3, 14,
       "00000000"
       "8025000000000000"
       "070303",
       Plain, "Uart(9600,7,O,2)"},
      {"mark", 3, 14,
       "00000000"
       "8025000000000000"
       "070401",
       Plain, "Uart(9600,7,M,1)"},
      {"space", 3, 14,
       "00000000"
       "8025000000000000"
       "070501",
       Plain, "Uart(9600,7,S,1)"},
      {"unknown parity and stop bits", 3, 14,
       "00000000"
       "8025000000000000"
       "070607",
       Plain, "Uart(9600,7,x,x)"},
      {"baud rate is unsigned", 3, 14,
       "00000000"
       "FFFFFFFFFFFFFFFF"
       "080101",
       Plain, "Uart(18446744073709551615,8,N,1)"},
  });
}

TEST_F(NetworkWirelessFormat, IscsiLoginOptions) {
  // NetworkProtocol, LoginOption, Lun 5 (big-endian), tag 1, name.
  auto data = [](const char* protocol, const char* login) {
    return std::string(protocol) + login +
           "0000000000000005"
           "0100" +
           AsciiHex("disk1");
  };
  // Login options are little-endian. "0A08" is 0x080A: the low four bits hold two digest fields of
  // value 2, CRC32C, and bit 11 means no authentication. "0010" is 0x1000, where bit 12 selects
  // CHAP_UNI; 0x1800 sets both bits and bit 11 wins. With neither set the text says CHAP_BI.
  CheckCases({
      {"chap uni", 3, 19, data("0000", "0010"), Plain,
       "iSCSI(disk1,0x1,0x0000000000000005,None,None,CHAP_UNI,TCP)"},
      {"digests and no auth", 3, 19, data("0000", "0A08"), Plain,
       "iSCSI(disk1,0x1,0x0000000000000005,CRC32C,CRC32C,None,TCP)"},
      {"no auth wins over chap uni", 3, 19, data("0000", "0018"), Plain,
       "iSCSI(disk1,0x1,0x0000000000000005,None,None,None,TCP)"},
      {"chap bi, reserved protocol", 3, 19, data("0100", "0000"), Plain,
       "iSCSI(disk1,0x1,0x0000000000000005,None,None,CHAP_BI,reserved)"},
  });
}

TEST_F(NetworkWirelessFormat, SmallNetworkAndWirelessNodes) {
  // A DNS payload is one byte for the address family and then 16-byte slots, of which an IPv4
  // server uses the first four bytes, hence the Zeros12 padding. The Wi-Fi name sits in a 32-byte
  // field: a shorter name ends at its zero byte, and a name of 32 characters fills the field and
  // has no terminator.
  CheckCases({
      {"vlan decimal", 3, 20, "0A00", Plain, "Vlan(10)"},
      {"vlan unsigned", 3, 20, "FFFF", Plain, "Vlan(65535)"},
      {"dns two ipv4 servers", 3, 31,
       "00"
       "08080808" +
           Zeros12 + "08080404" + Zeros12,
       Plain, "Dns(8.8.8.8,8.8.4.4)"},
      {"dns ipv6", 3, 31, "01" + LinkLocal6, Plain, "Dns(FE80:0000:0000:0000:0000:0000:0000:0001)"},
      {"dns trailing partial slot ignored", 3, 31,
       "00"
       "01020304" +
           Zeros12 + "0506",
       Plain, "Dns(1.2.3.4)"},
      {"uri", 3, 24, AsciiHex("http://a/b", false), Plain, "Uri(http://a/b)"},
      {"empty uri", 3, 24, "", Plain, "Uri()"},
      {"uri ends at a zero byte", 3, 24, AsciiHex("ab") + "4344", Plain, "Uri(ab)"},
      {"bluetooth", 3, 27, "0123456789AB", Plain, "Bluetooth(0123456789AB)"},
      {"bluetooth le", 3, 30, "0123456789AB01", Plain, "BluetoothLE(0123456789AB,0x01)"},
      {"wifi name", 3, 28, AsciiHex("home") + std::string(54, '0'), Plain, "Wi-Fi(home)"},
      {"wifi 32 characters", 3, 28, AsciiHex(std::string(32, 'a'), false), Plain,
       "Wi-Fi(" + std::string(32, 'a') + ")"},
  });
}

// Called directly, a routine prints what it can of a short node and its text
// fields as they stand. In a path, a node the routine cannot print fully, or
// whose text holds a character the parser reads as syntax, goes to the
// generic form.
TEST_F(NetworkWirelessFormat, ShortDnsAndUnendedNamesStayInsideTheNode) {
  const std::string iscsiHead = "0000 0000 0000000000000000 0000";
  // The same 14 bytes as iscsiHead, written as the generic form prints them: 28 digits without
  // spaces.
  const std::string iscsiHex = std::string(28, '0');
  struct Case {
    const char* What;
    std::vector<UINT8> Node;
    NodeFormatRoutine Routine;
    std::string Expected;
    std::string InPath;
  };
  // A DNS node without its family byte is printed generically by the routine itself, while one
  // without a slot yields Dns() and is turned generic only by the walker. Only characters that
  // would be printed count as syntax, so the comma after the URI's zero byte does not matter. Zero
  // login options and protocol in iscsiHead give CHAP_BI and TCP.
  const Case cases[] = {
      {"dns header only", Bytes("031F 0400"), FormatDns, "Msg(31)", "Msg(31)"},
      {"dns without a slot", Node(3, 31, "01"), FormatDns, "Dns()", "Msg(31,01)"},
      {"iscsi name runs to the end", Node(3, 19, iscsiHead + "414243"), FormatiSCSI,
       "iSCSI(ABC,0x0,0x0000000000000000,None,None,CHAP_BI,TCP)", "Msg(19," + iscsiHex + "414243)"},
      {"iscsi without name bytes", Node(3, 19, iscsiHead), FormatiSCSI,
       "iSCSI(,0x0,0x0000000000000000,None,None,CHAP_BI,TCP)", "Msg(19," + iscsiHex + ")"},
      {"iscsi name with a parenthesis", Node(3, 19, iscsiHead + AsciiHex("t)x")), FormatiSCSI,
       "iSCSI(t)x,0x0,0x0000000000000000,None,None,CHAP_BI,TCP)",
       "Msg(19," + iscsiHex + "74297800)"},
      {"wifi name with a comma", Node(3, 28, AsciiHex("net,work") + std::string(46, '0')),
       FormatWiFi, "Wi-Fi(net,work)", "Msg(28,6E65742C776F726B" + std::string(48, '0') + ")"},
      {"uri with an open parenthesis", Node(3, 24, AsciiHex("a(b", false)), FormatUri, "Uri(a(b)",
       "Msg(24,612862)"},
      {"uri syntax after its zero byte is not printed", Node(3, 24, AsciiHex("ab") + "2C"),
       FormatUri, "Uri(ab)", "Uri(ab)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<UINT8[]> exact(new UINT8[c.Node.size()]);
    std::copy(c.Node.begin(), c.Node.end(), exact.get());
    TextBuffer buffer{};
    c.Routine(&buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(exact.get()), FALSE,
              FALSE);
    ASSERT_NE(buffer.Text, nullptr);
    EXPECT_EQ(host::AsciiText(buffer.Text), c.Expected);
    Free(buffer.Text);
    EXPECT_EQ(FormatPath(Join({c.Node, EndNode()})), c.InPath);
  }
}

// A URI longer than the spare room grows the block; when that fails the
// buffer is marked failed, the earlier text freed.
TEST_F(NetworkWirelessFormat, UriGrowthFailureFailsTheBuffer) {
  const auto node =
      Node(3, 24, AsciiHex("http://example.com/a/long/path/to/the/boot/image.efi", false));
  TextBuffer buffer{};
  // This text must be in place before the failure is armed, so that the allocation that fails is
  // the one FormatUri needs to grow the block.
  AppendFormatted(&buffer, u"MAC(000000000000,0x1)/");
  pool.FailNthAllocation(1);
  FormatUri(&buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data()), FALSE, FALSE);
  EXPECT_TRUE(TextBufferFailed(&buffer));
  // The routine's failure path has already freed the block, so there is no text left to free here.
  EXPECT_EQ(buffer.Text, nullptr);
  EXPECT_EQ(buffer.CharCount, 0u);
}

} // namespace
} // namespace fmt_test
