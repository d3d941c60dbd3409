// Messaging nodes (type 3) for networks, serial lines and wireless links.
#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeFormatters.h"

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

// The texts below are appended in as few pieces as their shape allows; the
// characters are those of the piece-by-piece description.
void FormatMAC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* a = NodeBytes(node) + 4;
  const UINT8 ifType = NodeBytes(node)[36];
  if (ifType == 0 || ifType == 1) {
    AppendFormatted(buffer, u"MAC(%02x%02x%02x%02x%02x%02x,0x%x)", a[0], a[1], a[2], a[3], a[4],
                    a[5], ifType);
    return;
  }
  AppendFormatted(buffer, u"MAC(");
  AppendHexBytes(buffer, a, 32);
  AppendFormatted(buffer, u",0x%x)", ifType);
}

void FormatIPv4(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN) {
  const UINT8* bytes = NodeBytes(node);
  if (displayOnly) {
    AppendFormatted(buffer, u"IPv4(" IPV4_FORMAT u")", IPV4_ARGS(bytes + 8));
    return;
  }
  ProtocolText protocol;
  const CHAR16* protocolText = IpProtocolText(NodeRead16(node, 16), &protocol);
  const CHAR16* origin = bytes[18] != 0 ? u"Static" : u"DHCP";
  if (NodeLength(node) == 27) {
    AppendFormatted(
        buffer, u"IPv4(" IPV4_FORMAT u",%s,%s," IPV4_FORMAT u"," IPV4_FORMAT u"," IPV4_FORMAT u")",
        IPV4_ARGS(bytes + 8), protocolText, origin, IPV4_ARGS(bytes + 4), IPV4_ARGS(bytes + 19),
        IPV4_ARGS(bytes + 23));
  } else {
    AppendFormatted(buffer, u"IPv4(" IPV4_FORMAT u",%s,%s," IPV4_FORMAT u")", IPV4_ARGS(bytes + 8),
                    protocolText, origin, IPV4_ARGS(bytes + 4));
  }
}

void FormatIPv6(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                BOOLEAN) {
  const UINT8* bytes = NodeBytes(node);
  if (displayOnly) {
    AppendFormatted(buffer, u"IPv6(" IPV6_FORMAT u")", IPV6_ARGS(bytes + 20));
    return;
  }
  ProtocolText protocol;
  const CHAR16* protocolText = IpProtocolText(NodeRead16(node, 40), &protocol);
  const UINT8 originValue = bytes[42];
  const CHAR16* origin = originValue == 0   ? u"Static"
                         : originValue == 1 ? u"StatelessAutoConfigure"
                                            : u"StatefulAutoConfigure";
  if (NodeLength(node) == 60) {
    AppendFormatted(buffer, u"IPv6(" IPV6_FORMAT u",%s,%s," IPV6_FORMAT u",0x%x," IPV6_FORMAT u")",
                    IPV6_ARGS(bytes + 20), protocolText, origin, IPV6_ARGS(bytes + 4), bytes[43],
                    IPV6_ARGS(bytes + 44));
  } else {
    AppendFormatted(buffer, u"IPv6(" IPV6_FORMAT u",%s,%s," IPV6_FORMAT u")", IPV6_ARGS(bytes + 20),
                    protocolText, origin, IPV6_ARGS(bytes + 4));
  }
}

// The baud rate is an unsigned 64-bit count and prints unsigned.
void FormatUart(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* bytes = NodeBytes(node);
  const UINT64 baudRate = NodeRead64(node, 8);
  if (baudRate == 0) {
    AppendFormatted(buffer, u"Uart(DEFAULT,");
  } else {
    AppendFormatted(buffer, u"Uart(%lu,", baudRate);
  }
  const UINT8 parity = bytes[17];
  const UINT8 stopBits = bytes[18];
  const CHAR16 parityLetter =
      parity < sizeof ParityLetters / sizeof ParityLetters[0] ? ParityLetters[parity] : u'x';
  const CHAR16* stopText =
      stopBits < sizeof StopBitTexts / sizeof StopBitTexts[0] ? StopBitTexts[stopBits] : u"x)";
  if (bytes[16] == 0) {
    AppendFormatted(buffer, u"DEFAULT,%c,%s", parityLetter, stopText);
  } else {
    AppendFormatted(buffer, u"%d,%c,%s", bytes[16], parityLetter, stopText);
  }
}

// A target name that does not end inside the node prints through a terminated
// copy of the node's remaining bytes.
void FormatiSCSI(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  NodeAsciiText name;
  if (!TakeNodeAscii(buffer, NodeBytes(node), 18, NodeLength(node), &name)) {
    return;
  }
  const UINT16 login = NodeRead16(node, 6);
  AppendFormatted(buffer, u"iSCSI(%a,0x%x,0x", name.Text, NodeRead16(node, 16));
  AppendHexBytes(buffer, NodeBytes(node) + 8, 8);
  AppendFormatted(buffer, u",%s,", (login & 0x0002) != 0 ? u"CRC32C" : u"None");
  AppendFormatted(buffer, u"%s,", (login & 0x0008) != 0 ? u"CRC32C" : u"None");
  AppendFormatted(buffer, u"%s,",
                  (login & 0x0800) != 0   ? u"None"
                  : (login & 0x1000) != 0 ? u"CHAP_UNI"
                                          : u"CHAP_BI");
  AppendFormatted(buffer, u"%s)", NodeRead16(node, 4) != 0 ? u"reserved" : u"TCP");
  ReleaseNodeText(name.Copy);
}

void FormatVlan(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Vlan(%d)", NodeRead16(node, 4));
}

// A node too short for its IsIPv6 byte prints in the generic form.
void FormatDns(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINTN length = NodeLength(node);
  if (length < 5) {
    AppendGenericNode(buffer, node);
    return;
  }
  const UINT8* bytes = NodeBytes(node);
  const bool ipv6 = bytes[4] != 0;
  const UINTN slots = (length - 5) / 16;
  AppendFormatted(buffer, u"Dns(");
  for (UINTN i = 0; i < slots; ++i) {
    if (ipv6) {
      AppendIpv6Text(buffer, bytes + 5 + 16 * i);
    } else {
      AppendIpv4Text(buffer, bytes + 5 + 16 * i);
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
  if (!TakeNodeAscii(buffer, NodeBytes(node), 4, NodeLength(node), &uri)) {
    return;
  }
  AppendFormatted(buffer, u"Uri(%a)", uri.Text);
  ReleaseNodeText(uri.Copy);
}

void FormatBluetooth(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* a = NodeBytes(node) + 4;
  AppendFormatted(buffer, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
}

void FormatWiFi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR8 ssid[33];
  CopyBytes(ssid, NodeBytes(node) + 4, 32);
  ssid[32] = 0;
  AppendFormatted(buffer, u"Wi-Fi(%a)", static_cast<const CHAR8*>(ssid));
}

void FormatBluetoothLE(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* a = NodeBytes(node) + 4;
  AppendFormatted(buffer, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", a[0], a[1], a[2], a[3],
                  a[4], a[5], a[6]);
}
