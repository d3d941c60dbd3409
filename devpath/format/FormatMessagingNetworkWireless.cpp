// Messaging nodes (type 3) for networks, serial lines and wireless links.
#include "devpath/format/FormatMessagingNetworkWireless.h"

#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeFormatterTable.h"
#include "devpath/format/NodeTextWriters.h"
#include "uefi/NodeKeywords.h"

namespace {

// The protocol of IPv4 and IPv6 nodes: TCP, UDP, or the number as 0x%x.
constexpr UINT64 IpProtocolMost = 6;
static_assert(IpProtocolMost >= LongestKeyword(IpProtocolKeywords));
CHAR16* PutIpProtocol(CHAR16* out, UINT16 protocol) {
  const CHAR16* name = KeywordOf(IpProtocolKeywords, protocol);
  return name != nullptr ? PutString(out, name) : PutPrefixedHex(out, protocol);
}

// Name(address): six address bytes as %02x.
template <UINTN Size>
CHAR16* PutBluetoothAddress(CHAR16* out, const CHAR16 (&name)[Size], const UINT8* address) {
  out = PutText(out, name);
  return PutHexBytes(out, address, 6);
}

// An origin above 1 prints the last keyword.
const CHAR16* IPv6OriginText(UINT8 origin) {
  return KeywordOf(Ipv6OriginKeywords, origin < 2 ? origin : 2);
}

} // namespace

// The address prints as %02x bytes; interface types 0 and 1 take the six
// bytes of an Ethernet address, any other all 32 bytes of the field.
void FormatMAC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"MAC(,)") + 2 * MACNode::MacAddress.Width +
                                         PrefixedHexMost(MACNode::IfType));
  if (out == nullptr) {
    return;
  }
  const UINT8 ifType = NodeRead(node, MACNode::IfType);
  out = PutText(out, u"MAC(");
  out = PutHexBytes(out, NodeAt(node, MACNode::MacAddress),
                    ifType <= 1 ? 6 : MACNode::MacAddress.Width);
  *out++ = u',';
  out = PutPrefixedHex(out, ifType);
  *out++ = u')';
  EndNodeText(buffer, out);
}

// A node of the full length prints the gateway and the subnet mask as well.
void FormatIPv4(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"IPv4(,,,,,)") + 4 * IPv4Most + IpProtocolMost +
                                         LongestKeyword(Ipv4OriginKeywords));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"IPv4(");
  out = PutIPv4(out, NodeAt(node, IPv4Node::RemoteIpAddress));
  if (!displayOnly) {
    *out++ = u',';
    out = PutIpProtocol(out, NodeRead(node, IPv4Node::Protocol));
    *out++ = u',';
    out =
        PutString(out, KeywordOf(Ipv4OriginKeywords, NodeRead(node, IPv4Node::StaticIpAddress) != 0
                                                         ? IPv4Node::AddressStatic
                                                         : IPv4Node::AddressFromDhcp));
    *out++ = u',';
    out = PutIPv4(out, NodeAt(node, IPv4Node::LocalIpAddress));
    if (NodeLength(node) == IPv4Node::Length) {
      *out++ = u',';
      out = PutIPv4(out, NodeAt(node, IPv4Node::GatewayIpAddress));
      *out++ = u',';
      out = PutIPv4(out, NodeAt(node, IPv4Node::SubnetMask));
    }
  }
  *out++ = u')';
  EndNodeText(buffer, out);
}

// A node of the full length prints the prefix length and the gateway as well.
void FormatIPv6(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"IPv6(,,,,,)") + 3 * IPv6Most + IpProtocolMost +
                                         LongestKeyword(Ipv6OriginKeywords) +
                                         PrefixedHexMost(IPv6Node::PrefixLength));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"IPv6(");
  out = PutIPv6(out, NodeAt(node, IPv6Node::RemoteIpAddress));
  if (!displayOnly) {
    *out++ = u',';
    out = PutIpProtocol(out, NodeRead(node, IPv6Node::Protocol));
    *out++ = u',';
    out = PutString(out, IPv6OriginText(NodeRead(node, IPv6Node::IpAddressOrigin)));
    *out++ = u',';
    out = PutIPv6(out, NodeAt(node, IPv6Node::LocalIpAddress));
    if (NodeLength(node) == IPv6Node::Length) {
      *out++ = u',';
      out = PutPrefixedHex(out, NodeRead(node, IPv6Node::PrefixLength));
      *out++ = u',';
      out = PutIPv6(out, NodeAt(node, IPv6Node::GatewayIpAddress));
    }
  }
  *out++ = u')';
  EndNodeText(buffer, out);
}

// A baud rate or data-bit count of 0 prints DEFAULT; the baud rate is an
// unsigned 64-bit count.
void FormatUart(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"Uart(,,,)") + DecimalMost(UartNode::BaudRate) +
                               KeywordLength(UartDefaultWord) + LongestKeyword(UartParityKeywords) +
                               LongestKeyword(UartStopBitsKeywords));
  if (out == nullptr) {
    return;
  }
  const UINT64 baudRate = NodeRead(node, UartNode::BaudRate);
  const UINT8 dataBits = NodeRead(node, UartNode::DataBits);
  out = PutText(out, u"Uart(");
  out = baudRate == 0 ? PutString(out, UartDefaultWord) : PutUnsigned(out, baudRate);
  *out++ = u',';
  out = dataBits == 0 ? PutString(out, UartDefaultWord) : PutUnsigned(out, dataBits);
  *out++ = u',';
  out = PutString(out,
                  KeywordOr(UartParityKeywords, NodeRead(node, UartNode::Parity), UartOtherWord));
  *out++ = u',';
  out = PutString(
      out, KeywordOr(UartStopBitsKeywords, NodeRead(node, UartNode::StopBits), UartOtherWord));
  *out++ = u')';
  EndNodeText(buffer, out);
}

// The target name runs to its zero byte or the node's end.
void FormatiSCSI(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINTN length = NodeLength(node);
  const UINTN name = iSCSINode::TargetName.Offset;
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"iSCSI(,,,,,,)") + (length - name) +
                                         PrefixedHexMost(iSCSINode::TargetPortalGroupTag) +
                                         PrefixedHexMost(iSCSINode::Lun) +
                                         2 * LongestKeyword(IscsiDigestKeywords) +
                                         LongestKeyword(IscsiAuthenticationKeywords) +
                                         LongestKeyword(IscsiProtocolKeywords));
  if (out == nullptr) {
    return;
  }
  const UINT16 login = NodeRead(node, iSCSINode::LoginOption);
  UINTN next = 0;
  out = PutText(out, u"iSCSI(");
  out = PutAsciiField(out, NodeBytes(node), name, length, &next);
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, iSCSINode::TargetPortalGroupTag));
  *out++ = u',';
  out = PutBigEndianHex(out, node, iSCSINode::Lun);
  *out++ = u',';
  out = PutString(out, KeywordOf(IscsiDigestKeywords, (login >> 1) & 1));
  *out++ = u',';
  out = PutString(out, KeywordOf(IscsiDigestKeywords, (login >> 3) & 1));
  *out++ = u',';
  // The no-authentication bit wins over the one-way CHAP bit; neither is CHAP_BI.
  out = PutString(out, KeywordOf(IscsiAuthenticationKeywords,
                                 (login & iSCSINode::AuthenticationNone) != 0
                                     ? iSCSINode::AuthenticationNone
                                     : (login & iSCSINode::AuthenticationChapUni)));
  *out++ = u',';
  out =
      PutString(out, KeywordOf(IscsiProtocolKeywords, NodeRead(node, iSCSINode::NetworkProtocol) ==
                                                              iSCSINode::NetworkProtocolTcp
                                                          ? iSCSINode::NetworkProtocolTcp
                                                          : iSCSINode::NetworkProtocolReserved));
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatVlan(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"Vlan()") + DecimalMost(VlanNode::VlanId));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"Vlan(");
  out = PutUnsigned(out, NodeRead(node, VlanNode::VlanId));
  *out++ = u')';
  EndNodeText(buffer, out);
}

// Each whole server slot prints as an IPv6 or an IPv4 address (its first four
// bytes); a node too short for its IsIPv6 byte prints in the generic form.
void FormatDns(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINTN length = NodeLength(node);
  constexpr NodeField<UINT8[16]> firstSlot = DnsNode::DnsServerIp;
  if (length < firstSlot.Offset) {
    AppendGenericNode(buffer, node);
    return;
  }
  const UINTN slots = (length - firstSlot.Offset) / firstSlot.Width;
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"Dns()") + slots * (IPv6Most + 1));
  if (out == nullptr) {
    return;
  }
  const bool ipv6 = NodeRead(node, DnsNode::IsIPv6) != 0;
  out = PutText(out, u"Dns(");
  for (UINTN i = 0; i < slots; ++i) {
    if (i != 0) {
      *out++ = u',';
    }
    const UINT8* slot = NodeAt(node, firstSlot) + firstSlot.Width * i;
    out = ipv6 ? PutIPv6(out, slot) : PutIPv4(out, slot);
  }
  *out++ = u')';
  EndNodeText(buffer, out);
}

// The URI runs to its first zero byte or the end of the node.
void FormatUri(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINTN length = NodeLength(node);
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"Uri()") + (length - UriNode::Uri.Offset));
  if (out == nullptr) {
    return;
  }
  UINTN next = 0;
  out = PutText(out, u"Uri(");
  out = PutAsciiField(out, NodeBytes(node), UriNode::Uri.Offset, length, &next);
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatBluetooth(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"Bluetooth()") + 12);
  if (out == nullptr) {
    return;
  }
  out = PutBluetoothAddress(out, u"Bluetooth(", NodeAt(node, BluetoothNode::DeviceAddress));
  *out++ = u')';
  EndNodeText(buffer, out);
}

// The SSID runs to its first zero byte or the end of its 32 bytes.
void FormatWiFi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"Wi-Fi()") + WiFiNode::Ssid.Width);
  if (out == nullptr) {
    return;
  }
  UINTN next = 0;
  out = PutText(out, u"Wi-Fi(");
  out = PutAsciiField(out, NodeBytes(node), WiFiNode::Ssid.Offset, WiFiNode::Ssid.End(), &next);
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatBluetoothLE(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"BluetoothLE(,0x)") + 12 + 2);
  if (out == nullptr) {
    return;
  }
  out = PutBluetoothAddress(out, u"BluetoothLE(", NodeAt(node, BluetoothLENode::DeviceAddress));
  out = PutText(out, u",0x");
  out = PutHex(out, NodeRead(node, BluetoothLENode::AddressType), 2);
  *out++ = u')';
  EndNodeText(buffer, out);
}
