#include "devpath/parse/ParseShared.h"

#include "uefi/DevicePathNodes.h"

namespace {

// Raw data of a raw node (65,535 - 4 bytes) and vendor data (65,535 - 20).
constexpr UINT64 RawDataLimit = DEVICE_PATH_NODE_MAX_LENGTH - RawNode::Data.Offset;
constexpr UINT64 VendorDataLimit = DEVICE_PATH_NODE_MAX_LENGTH - VendorNode::Data.Offset;

} // namespace

bool ReadRawNode(NodeArguments& in, UINT8 type, const Argument& subTypeArgument) {
  const UINT8 subType = static_cast<UINT8>(in.Number(subTypeArgument, 8, BitsMax(8)));
  const Argument data = in.Next();
  const UINTN dataBytes = CappedLength(data) / 2;
  const NodeOut node = in.New(type, subType, RawNode::Data.Offset + dataBytes);
  in.HexBytes(data, dataBytes, node.At(RawNode::Data), 0, RawDataLimit);
  return node.Built();
}

bool ReadRawNode(NodeArguments& in, UINT8 type) {
  return ReadRawNode(in, type, in.Next());
}

bool ReadVendorNode(NodeArguments& in, UINT8 type, UINT8 subType) {
  const Argument guid = in.Next();
  const Argument data = in.Next();
  // An odd digit count takes one byte more; its last pair then includes the
  // character after the argument, so the conversion fails and the data stays
  // zero.
  const UINTN dataBytes = (CappedLength(data) + 1) / 2;
  const NodeOut node = in.New(type, subType, VendorNode::Data.Offset + dataBytes);
  in.Guid(guid, node, VendorNode::VendorGuid);
  in.HexBytes(data, dataBytes, node.At(VendorNode::Data), 0, VendorDataLimit);
  return node.Built();
}
