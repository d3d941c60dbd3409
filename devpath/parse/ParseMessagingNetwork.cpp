// Network messaging nodes (type 3): MAC, IPv4, IPv6, iSCSI, VLAN, DNS and URI.
#include "devpath/parse/NodeParse.h"
#include "devpath/parse/NodeParsers.h"
#include "devpath/parse/NodeText.h"
#include "lib/memory/Unaligned.h"
#include "lib/text/HexBytes.h"
#include "lib/text/IpText.h"
#include "lib/text/TextLength.h"

namespace {

constexpr KeywordValue IpProtocolKeywords[] = {{u"UDP", 17}, {u"TCP", 6}};
constexpr KeywordValue Ipv6OriginKeywords[] = {{u"Static", 0}, {u"StatelessAutoConfigure", 1}};

// The most characters a URI node holds: 65,531 keeps it within 65,535 bytes.
constexpr UINTN UriLengthLimit = DEVICE_PATH_NODE_MAX_LENGTH - DEVICE_PATH_HEADER_LENGTH;

// The most server addresses that fit a Dns node of 5 + 16k bytes.
constexpr UINTN DnsAddressLimit = (DEVICE_PATH_NODE_MAX_LENGTH - 5) / 16;

// iSCSI LoginOption bits.
constexpr UINT16 HeaderDigestCrc32c = 0x0002;
constexpr UINT16 DataDigestCrc32c = 0x0008;
constexpr UINT16 AuthenticationNone = 0x0800;
constexpr UINT16 AuthenticationChapUni = 0x1000;

// Counts the arguments NextArgument would return before the text is used up,
// without changing the text; stops counting past limit.
UINTN CountArguments(const CHAR16* text, UINTN limit) {
  UINTN count = 0;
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

UINT64 ParseIpProtocol(const CHAR16* text) {
  UINT64 protocol;
  return LookUpKeyword(text, IpProtocolKeywords, &protocol) ? protocol : ArgToNumber(text);
}

EFI_DEVICE_PATH_PROTOCOL* ParseMAC(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* addressText = NextArgument(&cursor);
  const CHAR16* interfaceText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 11, 37);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  const UINT8 interfaceType = Low8(ArgToNumber(interfaceText));
  bytes[36] = interfaceType;
  // Interface types 0 and 1 (Ethernet) use a 6-byte address, others all 32.
  const UINTN addressBytes = interfaceType <= 1 ? 6 : 32;
  ParseHexBytes(addressText, 2 * addressBytes, bytes + 4, addressBytes);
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
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 12, 27);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  ParseIpv4Text(remoteText, bytes + 8);
  WriteUnaligned16(bytes + 16, Low16(ParseIpProtocol(protocolText)));
  bytes[18] = ArgumentIs(originText, u"Static") ? 1 : 0;
  ParseIpv4Text(localText, bytes + 4);
  // The gateway and the subnet mask only count as a pair.
  if (gatewayText[0] != 0 && maskText[0] != 0) {
    ParseIpv4Text(gatewayText, bytes + 19);
    ParseIpv4Text(maskText, bytes + 23);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIPv6(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* remoteText = NextArgument(&cursor);
  const CHAR16* protocolText = NextArgument(&cursor);
  const CHAR16* originText = NextArgument(&cursor);
  const CHAR16* localText = NextArgument(&cursor);
  const CHAR16* prefixText = NextArgument(&cursor);
  const CHAR16* gatewayText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 13, 60);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  ParseIpv6Text(remoteText, bytes + 20);
  WriteUnaligned16(bytes + 40, Low16(ParseIpProtocol(protocolText)));
  // Any origin text but the two keywords means stateful auto-configuration.
  UINT64 origin = 2;
  LookUpKeyword(originText, Ipv6OriginKeywords, &origin);
  bytes[42] = Low8(origin);
  ParseIpv6Text(localText, bytes + 4);
  // The prefix length and the gateway only count as a pair.
  if (gatewayText[0] != 0 && prefixText[0] != 0) {
    ParseIpv6Text(gatewayText, bytes + 44);
    bytes[43] = Low8(ArgToNumber(prefixText));
  }
  return node;
}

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
  EFI_DEVICE_PATH_PROTOCOL* node = NewSizedNode(MESSAGING_DEVICE_PATH, 19, 19 + nameLength);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  StoreTextBytes(bytes + 18, nameText, nameLength);
  WriteUnaligned16(bytes + 16, Low16(ArgToNumber(tagText)));
  WriteBigEndian64(bytes + 8, ArgToNumber(lunText));
  UINT16 loginOption = 0;
  if (ArgumentIs(headerDigestText, u"CRC32C")) {
    loginOption |= HeaderDigestCrc32c;
  }
  if (ArgumentIs(dataDigestText, u"CRC32C")) {
    loginOption |= DataDigestCrc32c;
  }
  if (ArgumentIs(authenticationText, u"None")) {
    loginOption |= AuthenticationNone;
  } else if (ArgumentIs(authenticationText, u"CHAP_UNI")) {
    loginOption |= AuthenticationChapUni;
  }
  WriteUnaligned16(bytes + 6, loginOption);
  const bool tcp = protocolText[0] == 0 || ArgumentIs(protocolText, u"TCP");
  WriteUnaligned16(bytes + 4, tcp ? 0 : 1);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVlan(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* vlanText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 20, 6);
  if (node == nullptr) {
    return nullptr;
  }
  WriteUnaligned16(NodeBytes(node) + 4, Low16(ArgToNumber(vlanText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseDns(CHAR16* text) {
  const UINTN count = CountArguments(text, DnsAddressLimit);
  if (count == 0 || count > DnsAddressLimit) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 31, Low16(5 + 16 * count));
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  // The first dot or colon in the whole text decides the address family.
  const CHAR16* scan = text;
  while (*scan != 0 && *scan != u'.' && *scan != u':') {
    ++scan;
  }
  const bool ipv6 = *scan == u':';
  bytes[4] = ipv6 ? 1 : 0;
  CHAR16* cursor = text;
  for (UINTN i = 0; i < count; ++i) {
    const CHAR16* addressText = NextArgument(&cursor);
    UINT8* slot = bytes + 5 + 16 * i;
    if (ipv6) {
      ParseIpv6Text(addressText, slot);
    } else {
      ParseIpv4Text(addressText, slot);
    }
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUri(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* uriText = NextArgument(&cursor);
  // Longer text is cut so that the node stays within 65,535 bytes.
  const UINTN length = TextLengthBounded(uriText, UriLengthLimit);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(MESSAGING_DEVICE_PATH, 24, DEVICE_PATH_HEADER_LENGTH + length);
  if (node == nullptr) {
    return nullptr;
  }
  StoreTextBytes(NodeBytes(node) + 4, uriText, length);
  return node;
}
