/*
 * Converts the argument text of network messaging nodes into binary nodes. A parser splits the
 * text with NextArgument, allocates a node and writes the converted values, returning null if no
 * node can be made. Some arguments steer how others are read: the interface type sets the MAC
 * length, and the first address mark in a DNS list sets the family for the whole list.
 * NextArgument changes the text as it goes, so passes over the whole text, such as counting, have
 * to come first. Optional arguments that are missing are expected to arrive as empty text, not as
 * null.
 */
#include "lib/memory/Unaligned.h"
#include "lib/text/HexBytes.h"
#include "lib/text/IpText.h"
#include "lib/text/TextLength.h"
#include "tests/devpath/legacy/Legacy.h"

namespace legacy {
// Network messaging nodes (type 3): MAC, IPv4, IPv6, iSCSI, VLAN, DNS and URI.

namespace {

// The MAC field itself is 32 bytes wide; this is the part used for Ethernet.
constexpr UINTN EthernetAddressBytes = 6;

// The standard IP protocol numbers, so the text UDP and the number 17 produce the same node.
constexpr KeywordValue IpProtocolKeywords[] = {{u"UDP", 17}, {u"TCP", 6}};
constexpr KeywordValue Ipv6OriginKeywords[] = {{u"Static", 0}, {u"StatelessAutoConfigure", 1}};

// The most characters a URI node holds: 65,531 keeps it within 65,535 bytes.
constexpr UINTN UriLengthLimit = DEVICE_PATH_NODE_MAX_LENGTH - UriNode::Uri.Offset;

// The most server addresses that fit a Dns node of 5 + 16k bytes.
constexpr UINTN DnsSlot = DnsNode::DnsServerIp.Width;
// Rounds down: (65535 - 5) / 16 = 4095, and 5 + 16 * 4095 = 65525 still fits a 16-bit length.
constexpr UINTN DnsAddressLimit =
    (DEVICE_PATH_NODE_MAX_LENGTH - DnsNode::DnsServerIp.Offset) / DnsSlot;

// iSCSI LoginOption bits.
constexpr UINT16 HeaderDigestCrc32c = 0x0002;
// The digest bits are independent of each other and may be combined with one of the authentication
// values below.
constexpr UINT16 DataDigestCrc32c = 0x0008;
constexpr UINT16 AuthenticationNone = 0x0800;
constexpr UINT16 AuthenticationChapUni = 0x1000;

// iSCSI NetworkProtocol values.
constexpr UINT16 NetworkProtocolTcp = 0;
constexpr UINT16 NetworkProtocolOther = 1;

// IPv4 StaticIpAddress and Dns IsIPv6 values.
constexpr UINT8 FlagClear = 0;
constexpr UINT8 FlagSet = 1;

// Counts the arguments NextArgument would return before the text is used up,
// without changing the text; stops counting past limit.
UINTN CountArguments(const CHAR16* text, UINTN limit) {
  UINTN count = 0;
  // Empty arguments between commas count, but a trailing comma adds none: a,,b gives 3 and a,
  // gives 1. When there are too many, the result is limit + 1, which lets the caller tell overflow
  // from an exact fit.
  while (*text != 0 && count <= limit) {
    ++count;
    while (*text != 0 && *text != u',') {
      ++text;
    }
    if (*text == u',') {
      ++text;
    }
  }
  return count;
}

} // namespace

// Accepts a keyword or a number. The result is 64 bits wide and the IPv4 and IPv6 parsers narrow
// it to 16.
UINT64 ParseIpProtocol(const CHAR16* text) {
  UINT64 protocol;
  return LookUpKeyword(text, IpProtocolKeywords, &protocol) ? protocol : ArgToNumber(text);
}

EFI_DEVICE_PATH_PROTOCOL* ParseMAC(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* addressText = NextArgument(&cursor);
  const CHAR16* interfaceText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MACNode::Type, MACNode::SubType, MACNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  // The type comes second in the text but must be converted first, because it decides how many
  // address bytes are read.
  const UINT8 interfaceType = Low8(ArgToNumber(interfaceText));
  NodeWrite(node, MACNode::IfType, interfaceType);
  // Interface types 0 and 1 (Ethernet) use a 6-byte address, others all 32.
  const UINTN addressBytes = interfaceType <= 1 ? EthernetAddressBytes : MACNode::MacAddress.Width;
  // Two digits make a byte, so 12 digits are asked for with Ethernet and 64 otherwise. Bytes after
  // a short address are not written.
  ParseHexBytes(addressText, 2 * addressBytes, NodeAt(node, MACNode::MacAddress), addressBytes);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIPv4(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* remoteText = NextArgument(&cursor);
  const CHAR16* protocolText = NextArgument(&cursor);
  const CHAR16* originText = NextArgument(&cursor);
  const CHAR16* localText = NextArgument(&cursor);
  const CHAR16* gatewayText = NextArgument(&cursor);
  const CHAR16* maskText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(IPv4Node::Type, IPv4Node::SubType, IPv4Node::Length);
  if (node == nullptr) {
    return nullptr;
  }
  ParseIpv4Text(remoteText, NodeAt(node, IPv4Node::RemoteIpAddress));
  NodeWrite(node, IPv4Node::Protocol, Low16(ParseIpProtocol(protocolText)));
  // Any text other than Static, including an empty one, clears the flag.
  NodeWrite(node, IPv4Node::StaticIpAddress,
            ArgumentIs(originText, u"Static") ? FlagSet : FlagClear);
  ParseIpv4Text(localText, NodeAt(node, IPv4Node::LocalIpAddress));
  // The gateway and the subnet mask only count as a pair.
  if (gatewayText[0] != 0 && maskText[0] != 0) {
    ParseIpv4Text(gatewayText, NodeAt(node, IPv4Node::GatewayIpAddress));
    ParseIpv4Text(maskText, NodeAt(node, IPv4Node::SubnetMask));
  }
  return node;
}

// The prefix length comes before the gateway in the text, whereas ParseIPv4 takes the gateway
// before the mask.
EFI_DEVICE_PATH_PROTOCOL* ParseIPv6(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* remoteText = NextArgument(&cursor);
  const CHAR16* protocolText = NextArgument(&cursor);
  const CHAR16* originText = NextArgument(&cursor);
  const CHAR16* localText = NextArgument(&cursor);
  const CHAR16* prefixText = NextArgument(&cursor);
  const CHAR16* gatewayText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(IPv6Node::Type, IPv6Node::SubType, IPv6Node::Length);
  if (node == nullptr) {
    return nullptr;
  }
  ParseIpv6Text(remoteText, NodeAt(node, IPv6Node::RemoteIpAddress));
  NodeWrite(node, IPv6Node::Protocol, Low16(ParseIpProtocol(protocolText)));
  // Any origin text but the two keywords means stateful auto-configuration.
  UINT64 origin = 2;
  // The result is ignored, so this depends on the lookup leaving origin at 2 when no keyword
  // matches.
  LookUpKeyword(originText, Ipv6OriginKeywords, &origin);
  NodeWrite(node, IPv6Node::IpAddressOrigin, Low8(origin));
  ParseIpv6Text(localText, NodeAt(node, IPv6Node::LocalIpAddress));
  // The prefix length and the gateway only count as a pair.
  if (gatewayText[0] != 0 && prefixText[0] != 0) {
    ParseIpv6Text(gatewayText, NodeAt(node, IPv6Node::GatewayIpAddress));
    NodeWrite(node, IPv6Node::PrefixLength, Low8(ArgToNumber(prefixText)));
  }
  return node;
}

// The target name comes first in the text and is the only part of variable length, so it alone
// adds to the node's minimum size.
EFI_DEVICE_PATH_PROTOCOL* ParseiSCSI(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* nameText = NextArgument(&cursor);
  const CHAR16* tagText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  const CHAR16* headerDigestText = NextArgument(&cursor);
  const CHAR16* dataDigestText = NextArgument(&cursor);
  const CHAR16* authenticationText = NextArgument(&cursor);
  const CHAR16* protocolText = NextArgument(&cursor);
  const UINTN nameLength = ArgumentLength(nameText);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(iSCSINode::Type, iSCSINode::SubType, iSCSINode::MinimumLength + nameLength);
  if (node == nullptr) {
    return nullptr;
  }
  StoreTextBytes(NodeAt(node, iSCSINode::TargetName), nameText, nameLength);
  NodeWrite(node, iSCSINode::TargetPortalGroupTag, Low16(ArgToNumber(tagText)));
  // The LUN is stored with its high byte first, so 1 becomes seven zero bytes followed by 01.
  WriteBigEndian64(NodeAt(node, iSCSINode::Lun), ArgToNumber(lunText));
  UINT16 loginOption = 0;
  // The option word is built up from three arguments: CRC32C, CRC32C and None give 0x0002 | 0x0008
  // | 0x0800 = 0x080A. A digest text other than CRC32C adds no bit.
  if (ArgumentIs(headerDigestText, u"CRC32C")) {
    loginOption |= HeaderDigestCrc32c;
  }
  if (ArgumentIs(dataDigestText, u"CRC32C")) {
    loginOption |= DataDigestCrc32c;
  }
  // At most one authentication bit is set; other text leaves both clear.
  if (ArgumentIs(authenticationText, u"None")) {
    loginOption |= AuthenticationNone;
  } else if (ArgumentIs(authenticationText, u"CHAP_UNI")) {
    loginOption |= AuthenticationChapUni;
  }
  NodeWrite(node, iSCSINode::LoginOption, loginOption);
  // A missing protocol counts as TCP, while any other text is stored as 1.
  const bool tcp = protocolText[0] == 0 || ArgumentIs(protocolText, u"TCP");
  NodeWrite(node, iSCSINode::NetworkProtocol, tcp ? NetworkProtocolTcp : NetworkProtocolOther);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVlan(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* vlanText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(VlanNode::Type, VlanNode::SubType, VlanNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, VlanNode::VlanId, Low16(ArgToNumber(vlanText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseDns(CHAR16* text) {
  // Counting comes before the first NextArgument call, because the node's size depends on it and
  // the commas must still be in place.
  const UINTN count = CountArguments(text, DnsAddressLimit);
  // Refuses an empty list and one that is too long. The upper bound also guarantees that Low16
  // below cuts nothing off the length.
  if (count == 0 || count > DnsAddressLimit) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(DnsNode::Type, DnsNode::SubType,
                                           Low16(DnsNode::DnsServerIp.Offset + DnsSlot * count));
  if (node == nullptr) {
    return nullptr;
  }
  // The first dot or colon in the whole text decides the address family.
  const CHAR16* scan = text;
  while (*scan != 0 && *scan != u'.' && *scan != u':') {
    ++scan;
  }
  const bool ipv6 = *scan == u':';
  NodeWrite(node, DnsNode::IsIPv6, ipv6 ? FlagSet : FlagClear);
  CHAR16* cursor = text;
  for (UINTN i = 0; i < count; ++i) {
    const CHAR16* addressText = NextArgument(&cursor);
    // Slots are 16 bytes for both families, so an IPv4 address uses only the first 4 and leaves
    // the other 12 unwritten.
    UINT8* slot = NodeAt(node, DnsNode::DnsServerIp) + DnsSlot * i;
    if (ipv6) {
      ParseIpv6Text(addressText, slot);
    } else {
      ParseIpv4Text(addressText, slot);
    }
  }
  return node;
}

// No zero byte is stored after the URI, so the node length alone marks its end. An empty URI gives
// a node that is just the 4-byte header.
EFI_DEVICE_PATH_PROTOCOL* ParseUri(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* uriText = NextArgument(&cursor);
  // Longer text is cut so that the node stays within 65,535 bytes.
  const UINTN length = TextLengthBounded(uriText, UriLengthLimit);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(UriNode::Type, UriNode::SubType, UriNode::Uri.Offset + length);
  if (node == nullptr) {
    return nullptr;
  }
  StoreTextBytes(NodeAt(node, UriNode::Uri), uriText, length);
  return node;
}

} // namespace legacy
