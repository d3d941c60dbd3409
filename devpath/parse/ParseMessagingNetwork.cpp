// Network messaging nodes (type 3): MAC, IPv4, IPv6, iSCSI, VLAN, DNS and URI.
#include "devpath/parse/ParseMessagingNetwork.h"

namespace {

// The most characters a URI node holds: 65,531 keeps it within 65,535 bytes.
constexpr UINTN UriLengthLimit = DEVICE_PATH_NODE_MAX_LENGTH - UriNode::Uri.Offset;

// The most server addresses that fit a Dns node of 5 + 16k bytes.
constexpr UINTN DnsSlot = DnsNode::DnsServerIp.Width;
constexpr UINTN DnsAddressLimit =
    (DEVICE_PATH_NODE_MAX_LENGTH - DnsNode::DnsServerIp.Offset) / DnsSlot;

UINT16 ReadIpProtocol(NodeArguments& in, const Argument& protocol) {
  return static_cast<UINT16>(in.KeywordOrNumber(protocol, IpProtocolKeywords, 16, 0xFFFF));
}

} // namespace

bool ReadMAC(NodeArguments& in) {
  const Argument address = in.Next();
  const Argument interfaceType = in.Next();
  const NodeOut node = in.New(MACNode::Type, MACNode::SubType, MACNode::Length);
  const auto type = static_cast<UINT8>(ArgumentNumber(in.Span(interfaceType)));
  const UINTN addressBytes = type <= MACNode::LastEthernetIfType ? MACNode::EthernetAddressBytes
                                                                 : MACNode::MacAddress.Width;
  in.HexBytes(address, addressBytes, node.At(MACNode::MacAddress), addressBytes, addressBytes);
  node.Put(MACNode::IfType, in.Number(interfaceType, MACNode::IfType));
  return node.Built();
}

bool ReadIPv4(NodeArguments& in) {
  const Argument remote = in.Next();
  const Argument protocol = in.Next();
  const Argument origin = in.Next();
  const Argument local = in.Next();
  const Argument gateway = in.Next();
  const Argument mask = in.Next();
  const NodeOut node = in.New(IPv4Node::Type, IPv4Node::SubType, IPv4Node::Length);
  in.Ipv4(remote, node.At(IPv4Node::RemoteIpAddress));
  node.Put(IPv4Node::Protocol, ReadIpProtocol(in, protocol));
  node.Put(IPv4Node::StaticIpAddress,
           static_cast<UINT8>(in.Keyword(origin, Ipv4OriginKeywords, IPv4Node::AddressFromDhcp)));
  in.Ipv4(local, node.At(IPv4Node::LocalIpAddress));
  // The gateway and the subnet mask only count as a pair.
  const bool pair = gateway.Length != 0 && mask.Length != 0;
  in.Ipv4(gateway, pair ? node.At(IPv4Node::GatewayIpAddress) : nullptr);
  in.Ipv4(mask, pair ? node.At(IPv4Node::SubnetMask) : nullptr);
  in.CheckPair(gateway, mask);
  return node.Built();
}

bool ReadIPv6(NodeArguments& in) {
  const Argument remote = in.Next();
  const Argument protocol = in.Next();
  const Argument origin = in.Next();
  const Argument local = in.Next();
  const Argument prefix = in.Next();
  const Argument gateway = in.Next();
  const NodeOut node = in.New(IPv6Node::Type, IPv6Node::SubType, IPv6Node::Length);
  in.Ipv6(remote, node.At(IPv6Node::RemoteIpAddress));
  node.Put(IPv6Node::Protocol, ReadIpProtocol(in, protocol));
  // Any origin text but the first two keywords means stateful
  // auto-configuration.
  node.Put(IPv6Node::IpAddressOrigin,
           static_cast<UINT8>(
               in.Keyword(origin, Ipv6OriginKeywords, IPv6Node::OriginStatefulAutoConfigure)));
  in.Ipv6(local, node.At(IPv6Node::LocalIpAddress));
  // The prefix length and the gateway only count as a pair.
  const bool pair = gateway.Length != 0 && prefix.Length != 0;
  const UINT8 prefixLength = in.Number(prefix, IPv6Node::PrefixLength);
  in.Ipv6(gateway, pair ? node.At(IPv6Node::GatewayIpAddress) : nullptr);
  if (pair) {
    node.Put(IPv6Node::PrefixLength, prefixLength);
  }
  in.CheckPair(prefix, gateway);
  return node.Built();
}

bool ReadiSCSI(NodeArguments& in) {
  const Argument name = in.Next();
  const Argument tag = in.Next();
  const Argument lun = in.Next();
  const Argument headerDigest = in.Next();
  const Argument dataDigest = in.Next();
  const Argument authentication = in.Next();
  const Argument protocol = in.Next();
  const UINTN nameLength = CappedLength(name);
  const NodeOut node =
      in.New(iSCSINode::Type, iSCSINode::SubType, iSCSINode::MinimumLength + nameLength);
  in.TextBytes(name, node.Built() ? nameLength : 0, node.At(iSCSINode::TargetName), 0);
  node.Put(iSCSINode::TargetPortalGroupTag, in.Number(tag, iSCSINode::TargetPortalGroupTag));
  node.Put(iSCSINode::Lun, in.Number(lun, iSCSINode::Lun));
  UINT16 loginOption = 0;
  if (in.Keyword(headerDigest, IscsiDigestKeywords, 0) != 0) {
    loginOption |= iSCSINode::HeaderDigestCrc32c;
  }
  if (in.Keyword(dataDigest, IscsiDigestKeywords, 0) != 0) {
    loginOption |= iSCSINode::DataDigestCrc32c;
  }
  loginOption |= static_cast<UINT16>(in.Keyword(authentication, IscsiAuthenticationKeywords, 0));
  node.Put(iSCSINode::LoginOption, loginOption);
  // An empty protocol is TCP; any other text but TCP the reserved value.
  const auto networkProtocol = static_cast<UINT16>(
      in.Keyword(protocol, IscsiProtocolKeywords, iSCSINode::NetworkProtocolReserved));
  node.Put(iSCSINode::NetworkProtocol,
           protocol.Length == 0 ? iSCSINode::NetworkProtocolTcp : networkProtocol);
  return node.Built();
}

bool ReadVlan(NodeArguments& in) {
  const Argument vlan = in.Next();
  const NodeOut node = in.New(VlanNode::Type, VlanNode::SubType, VlanNode::Length);
  node.Put(VlanNode::VlanId, in.Number(vlan, VlanNode::VlanId));
  return node.Built();
}

bool ReadDns(NodeArguments& in) {
  // The arguments up to the end of the text, counted past the limit only
  // enough to see it passed.
  const TextSpan all = in.All();
  UINTN count = 0;
  for (UINTN scan = 0; scan < all.Length && count <= DnsAddressLimit; ++count) {
    while (scan < all.Length && all.Chars[scan] != u',') {
      ++scan;
    }
    if (scan < all.Length) {
      ++scan;
    }
  }
  if (count == 0) {
    return false; // the walker reports it (the row needs arguments)
  }
  const NodeOut node =
      in.New(DnsNode::Type, DnsNode::SubType,
             count > DnsAddressLimit ? DEVICE_PATH_NODE_MAX_LENGTH + 1
                                     : DnsNode::DnsServerIp.Offset + DnsSlot * count);
  // The first dot or colon in the whole text decides the address family.
  UINTN scan = 0;
  while (scan < all.Length && all.Chars[scan] != u'.' && all.Chars[scan] != u':') {
    ++scan;
  }
  const bool ipv6 = all.At(scan) == u':';
  node.Put(DnsNode::IsIPv6, ipv6 ? DnsNode::FamilyIpv6 : DnsNode::FamilyIpv4);
  UINT8* slot = node.At(DnsNode::DnsServerIp);
  while (in.More() && (in.Strict() || slot != nullptr)) {
    const Argument address = in.Next();
    if (ipv6) {
      in.Ipv6(address, slot);
    } else {
      in.Ipv4(address, slot);
    }
    slot = slot == nullptr ? nullptr : slot + DnsSlot;
  }
  return node.Built() && count <= DnsAddressLimit;
}

bool ReadUri(NodeArguments& in) {
  const Argument uri = in.Next();
  // Longer text is cut so that the node stays within 65,535 bytes.
  const UINTN length = uri.Length < UriLengthLimit ? uri.Length : UriLengthLimit;
  const NodeOut node = in.New(UriNode::Type, UriNode::SubType, UriNode::Uri.Offset + length);
  in.TextBytes(uri, node.Built() ? length : 0, node.At(UriNode::Uri), UriLengthLimit);
  return node.Built();
}
