// Messaging nodes (type 3) for networks, serial lines and wireless links.
#include "devpath/format/FormatMessagingNetworkWireless.h"

#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeFormatterTable.h"
#include "lib/memory/Pool.h"

namespace {

void AppendIpv4Text(TextBuffer* buffer, const UINT8* address) {
  AppendFormatted(buffer, u"%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
}

void AppendIpv6Text(TextBuffer* buffer, const UINT8* a) {
  AppendFormatted(buffer,
                  u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", a[0],
                  a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                  a[14], a[15]);
}

// The protocol text of IPv4 and IPv6 nodes: TCP, UDP, or the number in hex.
struct ProtocolText {
  CHAR16 Number[8];
};

const CHAR16* IpProtocolText(UINT16 protocol, ProtocolText* text) {
  if (protocol == 6) {
    return u"TCP";
  }
  if (protocol == 17) {
    return u"UDP";
  }
  FormatToWideBuffer(text->Number, sizeof text->Number, u"0x%x", protocol);
  return text->Number;
}

#define IPV4_FORMAT u"%d.%d.%d.%d"
#define IPV4_ARGS(a) (a)[0], (a)[1], (a)[2], (a)[3]
#define IPV6_FORMAT u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x"
#define IPV6_ARGS(a)                                                                               \
  (a)[0], (a)[1], (a)[2], (a)[3], (a)[4], (a)[5], (a)[6], (a)[7], (a)[8], (a)[9], (a)[10],         \
      (a)[11], (a)[12], (a)[13], (a)[14], (a)[15]

// Parity letters by value; any other value prints x.
constexpr CHAR16 ParityLetters[] = {u'D', u'N', u'E', u'O', u'M', u'S'};
// Stop-bit texts by value; any other value prints x).
constexpr const CHAR16* StopBitTexts[] = {u"D)", u"1)", u"1.5)", u"2)"};

} // namespace

CHAR16 UartParityLetter(UINT8 parity) {
  return parity < sizeof ParityLetters / sizeof ParityLetters[0] ? ParityLetters[parity] : u'x';
}

const CHAR16* UartStopBitText(UINT8 stopBits) {
  return stopBits < sizeof StopBitTexts / sizeof StopBitTexts[0] ? StopBitTexts[stopBits] : u"x)";
}

const CHAR16* IPv6OriginText(UINT8 origin) {
  return origin == 0   ? u"Static"
         : origin == 1 ? u"StatelessAutoConfigure"
                       : u"StatefulAutoConfigure";
}

// The texts below are appended in as few pieces as their shape allows; the
// characters are those of the piece-by-piece description.
void FormatMAC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* a = NodeAt(node, MACNode::MacAddress);
  const UINT8 ifType = NodeRead(node, MACNode::IfType);
  if (ifType == 0 || ifType == 1) {
    AppendFormatted(buffer, u"MAC(%02x%02x%02x%02x%02x%02x,0x%x)", a[0], a[1], a[2], a[3], a[4],
                    a[5], ifType);
    return;
  }
  AppendFormatted(buffer, u"MAC(");
  AppendHexBytes(buffer, a, MACNode::MacAddress.Width);
  AppendFormatted(buffer, u",0x%x)", ifType);
}

void FormatIPv4(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN) {
  const UINT8* remote = NodeAt(node, IPv4Node::RemoteIpAddress);
  if (displayOnly) {
    AppendFormatted(buffer, u"IPv4(" IPV4_FORMAT u")", IPV4_ARGS(remote));
    return;
  }
  ProtocolText protocol;
  const CHAR16* protocolText = IpProtocolText(NodeRead(node, IPv4Node::Protocol), &protocol);
  const CHAR16* origin = NodeRead(node, IPv4Node::StaticIpAddress) != 0 ? u"Static" : u"DHCP";
  const UINT8* local = NodeAt(node, IPv4Node::LocalIpAddress);
  if (NodeLength(node) == IPv4Node::Length) {
    AppendFormatted(
        buffer, u"IPv4(" IPV4_FORMAT u",%s,%s," IPV4_FORMAT u"," IPV4_FORMAT u"," IPV4_FORMAT u")",
        IPV4_ARGS(remote), protocolText, origin, IPV4_ARGS(local),
        IPV4_ARGS(NodeAt(node, IPv4Node::GatewayIpAddress)),
        IPV4_ARGS(NodeAt(node, IPv4Node::SubnetMask)));
  } else {
    AppendFormatted(buffer, u"IPv4(" IPV4_FORMAT u",%s,%s," IPV4_FORMAT u")", IPV4_ARGS(remote),
                    protocolText, origin, IPV4_ARGS(local));
  }
}

void FormatIPv6(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN) {
  const UINT8* remote = NodeAt(node, IPv6Node::RemoteIpAddress);
  if (displayOnly) {
    AppendFormatted(buffer, u"IPv6(" IPV6_FORMAT u")", IPV6_ARGS(remote));
    return;
  }
  ProtocolText protocol;
  const CHAR16* protocolText = IpProtocolText(NodeRead(node, IPv6Node::Protocol), &protocol);
  const CHAR16* origin = IPv6OriginText(NodeRead(node, IPv6Node::IpAddressOrigin));
  const UINT8* local = NodeAt(node, IPv6Node::LocalIpAddress);
  if (NodeLength(node) == IPv6Node::Length) {
    AppendFormatted(buffer, u"IPv6(" IPV6_FORMAT u",%s,%s," IPV6_FORMAT u",0x%x," IPV6_FORMAT u")",
                    IPV6_ARGS(remote), protocolText, origin, IPV6_ARGS(local),
                    NodeRead(node, IPv6Node::PrefixLength),
                    IPV6_ARGS(NodeAt(node, IPv6Node::GatewayIpAddress)));
  } else {
    AppendFormatted(buffer, u"IPv6(" IPV6_FORMAT u",%s,%s," IPV6_FORMAT u")", IPV6_ARGS(remote),
                    protocolText, origin, IPV6_ARGS(local));
  }
}

// The baud rate is an unsigned 64-bit count and prints unsigned.
void FormatUart(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT64 baudRate = NodeRead(node, UartNode::BaudRate);
  if (baudRate == 0) {
    AppendFormatted(buffer, u"Uart(DEFAULT,");
  } else {
    AppendFormatted(buffer, u"Uart(%lu,", baudRate);
  }
  const UINT8 dataBits = NodeRead(node, UartNode::DataBits);
  const UINT8 parity = NodeRead(node, UartNode::Parity);
  const UINT8 stopBits = NodeRead(node, UartNode::StopBits);
  const CHAR16 parityLetter = UartParityLetter(parity);
  const CHAR16* stopText = UartStopBitText(stopBits);
  if (dataBits == 0) {
    AppendFormatted(buffer, u"DEFAULT,%c,%s", parityLetter, stopText);
  } else {
    AppendFormatted(buffer, u"%d,%c,%s", dataBits, parityLetter, stopText);
  }
}

// A target name that does not end inside the node prints through a terminated
// copy of the node's remaining bytes.
void FormatiSCSI(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  NodeAsciiText name;
  if (!TakeNodeAscii(buffer, NodeBytes(node), iSCSINode::TargetName.Offset, NodeLength(node),
                     &name)) {
    return;
  }
  const UINT16 login = NodeRead(node, iSCSINode::LoginOption);
  AppendFormatted(buffer, u"iSCSI(%a,0x%x,0x", name.Text,
                  NodeRead(node, iSCSINode::TargetPortalGroupTag));
  AppendHexBytes(buffer, NodeAt(node, iSCSINode::Lun), iSCSINode::Lun.Width);
  AppendFormatted(buffer, u",%s,", (login & 0x0002) != 0 ? u"CRC32C" : u"None");
  AppendFormatted(buffer, u"%s,", (login & 0x0008) != 0 ? u"CRC32C" : u"None");
  AppendFormatted(buffer, u"%s,",
                  (login & 0x0800) != 0   ? u"None"
                  : (login & 0x1000) != 0 ? u"CHAP_UNI"
                                          : u"CHAP_BI");
  AppendFormatted(buffer, u"%s)",
                  NodeRead(node, iSCSINode::NetworkProtocol) != 0 ? u"reserved" : u"TCP");
  PoolFree(name.Copy);
}

void FormatVlan(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Vlan(%d)", NodeRead(node, VlanNode::VlanId));
}

// A node too short for its IsIPv6 byte prints in the generic form.
void FormatDns(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINTN length = NodeLength(node);
  constexpr NodeField<UINT8[16]> firstSlot = DnsNode::DnsServerIp;
  if (length < firstSlot.Offset) {
    AppendGenericNode(buffer, node);
    return;
  }
  const bool ipv6 = NodeRead(node, DnsNode::IsIPv6) != 0;
  const UINTN slots = (length - firstSlot.Offset) / firstSlot.Width;
  AppendFormatted(buffer, u"Dns(");
  for (UINTN i = 0; i < slots; ++i) {
    const UINT8* slot = NodeAt(node, firstSlot) + firstSlot.Width * i;
    if (ipv6) {
      AppendIpv6Text(buffer, slot);
    } else {
      AppendIpv4Text(buffer, slot);
    }
    if (i + 1 < slots) {
      AppendFormatted(buffer, u",");
    }
  }
  AppendFormatted(buffer, u")");
}

// The URI ends at its first zero byte or at the end of the node. When its
// terminated copy cannot be made the buffer is marked failed and nothing is
// appended.
void FormatUri(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  NodeAsciiText uri;
  if (!TakeNodeAscii(buffer, NodeBytes(node), UriNode::Uri.Offset, NodeLength(node), &uri)) {
    return;
  }
  AppendFormatted(buffer, u"Uri(%a)", uri.Text);
  PoolFree(uri.Copy);
}

void FormatBluetooth(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* a = NodeAt(node, BluetoothNode::DeviceAddress);
  AppendFormatted(buffer, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
}

void FormatWiFi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  constexpr UINTN ssidBytes = WiFiNode::Ssid.Width;
  CHAR8 ssid[ssidBytes + 1];
  CopyBytes(ssid, NodeAt(node, WiFiNode::Ssid), ssidBytes);
  ssid[ssidBytes] = 0;
  AppendFormatted(buffer, u"Wi-Fi(%a)", static_cast<const CHAR8*>(ssid));
}

void FormatBluetoothLE(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* a = NodeAt(node, BluetoothLENode::DeviceAddress);
  AppendFormatted(buffer, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", a[0], a[1], a[2], a[3],
                  a[4], a[5], NodeRead(node, BluetoothLENode::AddressType));
}
