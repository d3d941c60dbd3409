/*
 * Pins the bytes that text for network nodes turns into: MAC, IPv4, IPv6, iSCSI, VLAN, DNS and
 * URI. Each table row pairs a node's text with its whole expected node in hex, which starts with
 * type, subtype and a little-endian 16-bit length and goes on with the fields. The fields often
 * stand in another order than the arguments. The last test looks only at lengths, near the 65535
 * bytes that the length field can hold, and expects 0 where a text does not fit.
 */
#include <gtest/gtest.h>

#include "tests/devpath/parse/NodeTestSupport.h"

namespace devpath_test {
namespace {

using MessagingNetworkTest = NodeParseTest;

// The length is 0x25 for each row: 4 header bytes, a 32-byte address field and the type. Types 0
// and 1 take 6 address bytes; type 6 takes 32, so 12 digits are too few there and leave the field
// zero, as dashes do.
TEST_F(MessagingNetworkTest, MacAddressLengthFollowsTheInterfaceType) {
  ExpectNodes({
      {u"MAC(001122334455,1)", "030b 2500 001122334455" + Zeros(26) + "01"},
      {u"MAC(001122334455,6)", "030b 2500" + Zeros(32) + "06"},
      {u"MAC(00-11-22-33-44-55,1)", "030b 2500" + Zeros(32) + "01"},
      // The stored 8-bit IfType decides the address length.
      {u"MAC(001122334455,0x100)", "030b 2500 001122334455" + Zeros(26) + "00"},
      {u"MAC(" + Repeat(u"ab", 32) + u",0x106)", "030b 2500" + Times("ab", 32) + "06"},
  });
}

// The local address is the fourth argument but is stored before the remote one. Gateway and mask
// count only as a pair: if either is missing, both stay zero. Lower-case keywords are read as
// numbers and give 0.
TEST_F(MessagingNetworkTest, Ipv4AddressesProtocolAndOrigin) {
  ExpectNodes({
      {u"IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)",
       "030c 1b00 c0a80002 c0a80001 0000 0000 0600 01 c0a800fe ffffff00"},
      {u"IPv4(192.168.0.1,UDP,DHCP,192.168.0.2,192.168.0.254)",
       "030c 1b00 c0a80002 c0a80001 0000 0000 1100 00 00000000 00000000"},
      {u"IPv4(1.2.3.4,TCP,Static,5.6.7.8,,255.0.0.0)",
       "030c 1b00 05060708 01020304 0000 0000 0600 01 00000000 00000000"},
      {u"IPv4(1.2.3.4,udp,static)", "030c 1b00 00000000 01020304 0000 0000 0000 00" + Zeros(8)},
      {u"IPv4(1.2.3.4,47)", "030c 1b00 00000000 01020304 0000 0000 2f00 00" + Zeros(8)},
      {u"IPv4(1.2.3.400,TCP)", "030c 1b00 00000000 00000000 0000 0000 0600 00" + Zeros(8)},
  });
}

// An empty origin gives 2, not 0. Prefix length and gateway are again kept only together, so 64
// without a gateway is stored as 0.
TEST_F(MessagingNetworkTest, Ipv6AddressesOriginAndPrefixPair) {
  const std::string fe80_1 = "fe80" + Zeros(13) + "01";
  const std::string fe80_2 = "fe80" + Zeros(13) + "02";
  const std::string loopback = Zeros(15) + "01";
  ExpectNodes({
      {u"IPv6(::1,TCP,Static,fe80::2,64,fe80::1)",
       "030d 3c00" + fe80_2 + loopback + "0000 0000 0600 00 40" + fe80_1},
      {u"IPv6(::1,UDP,StatelessAutoConfigure,fe80::2,64,)",
       "030d 3c00" + fe80_2 + loopback + "0000 0000 1100 01 00" + Zeros(16)},
      {u"IPv6(::1,TCP,Static,fe80::2,,fe80::1)",
       "030d 3c00" + fe80_2 + loopback + "0000 0000 0600 00 00" + Zeros(16)},
      {u"IPv6(::1,6,StatefulAutoConfigure)",
       "030d 3c00" + Zeros(16) + loopback + "0000 0000 0600 02 00" + Zeros(16)},
      {u"IPv6()", "030d 3c00" + Zeros(38) + "02 00" + Zeros(16)},
  });
}

// The options word adds up flags: CRC32C for the header (0x0002) and CHAP_UNI (0x1000) give
// 0x1002, stored as 02 10.
TEST_F(MessagingNetworkTest, IscsiLoginOptionsAndBigEndianLun) {
  ExpectNodes({
      {u"iSCSI(disk1,1,0x5,CRC32C,None,CHAP_UNI,TCP)",
       "0313 1800 0000 0210 0000000000000005 0100 6469736b31 00"},
      {u"iSCSI(t,0,0,None,CRC32C,None,UDP)", "0313 1400 0100 0808 0000000000000000 0000 74 00"},
      {u"iSCSI(t,0,0x0102,,,CHAP_BI,)", "0313 1400 0000 0000 0000000000000102 0000 74 00"},
  });
}

// Each DNS address takes 16 bytes after a 5-byte start, so two give 37, or 0x25. A leading comma
// adds a zero address, a trailing one adds nothing.
TEST_F(MessagingNetworkTest, VlanDnsAndUri) {
  ExpectNodes({
      {u"Vlan(0x10064)", "0314 0600 6400"},
      {u"Dns(8.8.8.8,8.8.4.4)", "031f 2500 00 08080808" + Zeros(12) + "08080404" + Zeros(12)},
      {u"Dns(fe80::1)", "031f 1500 01 fe80" + Zeros(13) + "01"},
      // The first dot decides IPv4, so the IPv6 address stays zero.
      {u"Dns(1.2.3.4,::1)", "031f 2500 00 01020304" + Zeros(12) + Zeros(16)},
      {u"Dns(1.2.3.4,)", "031f 1500 00 01020304" + Zeros(12)},
      {u"Dns(,1.2.3.4)", "031f 2500 00" + Zeros(16) + "01020304" + Zeros(12)},
      // The family comes from the whole text, not from the first argument.
      {u"Dns(,fe80::1)", "031f 2500 01" + Zeros(16) + "fe80" + Zeros(13) + "01"},
      {u"Dns()", "null"},
      {u"Uri(http://a/b)", "0318 0e00 687474703a2f2f612f62"},
      {u"Uri()", "0318 0400"},
  });
}

TEST_F(MessagingNetworkTest, TextSizedNodesStayWithin65535Bytes) {
  // An iSCSI node is 18 bytes, the name and a NUL: 18 + 65516 + 1 = 65535.
  EXPECT_EQ(NodeLength(u"iSCSI(" + Repeat(u"n", 65516) + u")"), 65535u);
  EXPECT_EQ(NodeLength(u"iSCSI(" + Repeat(u"n", 65517) + u")"), 0u);
  // This would be 65540 bytes, whose low 16 bits are 4, a believable header-only length, so the
  // check must come before the value is narrowed.
  EXPECT_EQ(NodeLength(u"iSCSI(" + Repeat(u"n", 65521) + u")"), 0u);
  EXPECT_EQ(NodeLength(u"Dns(" + Repeat(u"1.2.3.4,", 4095) + u")"), 5u + 16 * 4095);
  EXPECT_EQ(NodeLength(u"Dns(" + Repeat(u"1.2.3.4,", 4096) + u")"), 0u);
  EXPECT_EQ(NodeLength(u"Dns(" + Repeat(u",", 100000) + u")"), 0u);
  // A URI is cut to the longest text that fits.
  EXPECT_EQ(NodeLength(u"Uri(" + Repeat(u"u", 70000) + u")"), 65535u);
}

} // namespace
} // namespace devpath_test
