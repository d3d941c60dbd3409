// Messaging nodes (type 3) for storage and bus devices, and the vendor-defined
// messaging nodes for terminals, flow control, SAS and the debug port.
#include "devpath/parse/ParseMessagingStorage.h"

#include "devpath/parse/ParseShared.h"
#include "uefi/DevicePathGuids.h"

namespace {

// Channel and drive are 8-bit fields, but only 0 and 1 have a meaning (the
// text form names no other value).
constexpr UINT64 AtaLargestMeaningful = 1;

// Shared start of the messaging nodes whose vendor GUID is implied by their name. The length must
// cover the GUID and whatever fields the caller puts after it, since the node is not enlarged
// later.
NodeOut NewFixedVendorNode(NodeArguments& in, const EFI_GUID& guid, UINT16 length) {
  const NodeOut node = in.New(VenMsgNode::Type, VenMsgNode::SubType, length);
  node.PutGuid(VenMsgNode::VendorGuid, guid);
  return node;
}

// The terminal and debug-port nodes take no arguments.
bool ReadFixedVendorNode(NodeArguments& in, const EFI_GUID& guid) {
  // MinimumLength is enough because nothing is stored behind the GUID, which alone tells these
  // nodes apart.
  return NewFixedVendorNode(in, guid, VenMsgNode::MinimumLength).Built();
}

// Nodes whose arguments are all numbers, one field per argument in order.
template <typename First, typename Second>
bool ReadTwoNumbers(NodeArguments& in, UINT8 type, UINT8 subType, UINT16 length,
                    NodeField<First> first, NodeField<Second> second) {
  // No argument is taken beforehand: this form of Number is given only the field and reads the
  // next argument itself. The order of the two Put statements is thus the order of the text, and
  // they must stay separate statements in this order.
  const NodeOut node = in.New(type, subType, length);
  node.Put(first, in.Number(first));
  node.Put(second, in.Number(second));
  return node.Built();
}

// The same scheme as ReadTwoNumbers for nodes with a single number. The field's type sets the
// width, so callers need no cast.
template <typename First>
bool ReadOneNumber(NodeArguments& in, UINT8 type, UINT8 subType, UINT16 length,
                   NodeField<First> first) {
  const NodeOut node = in.New(type, subType, length);
  node.Put(first, in.Number(first));
  return node.Built();
}

// True when the text form of a SAS topology keeps all its bits: a topology
// that names no topology is 0 alone, one that names no drive bay has no
// drive bay bits; the reserved kinds print as a number.
constexpr bool TopologyKeepsBits(UINT64 topology) {
  // With the kind and reserved bits all clear, the text form can only name the absence of a
  // topology. Any other bit set in the value would be lost, so only the exact value TopologyNone
  // passes.
  if ((topology & (SASNode::TopologyKindMask | SASNode::TopologyReserved)) == 0) {
    return topology == SASNode::TopologyNone;
  }
  if ((topology & SASNode::TopologyKindMask) == SASNode::TopologyNoBay &&
      (topology & SASNode::TopologyReserved) == 0) {
    // Without a drive bay the text form has nowhere to show the bits from TopologyBayShift
    // upwards, so they must be zero.
    return (topology >> SASNode::TopologyBayShift) == 0;
  }
  // What remains either names a drive bay, and so shows the bay bits, or is printed as a plain
  // number. Neither loses anything.
  return true;
}

// Strict mode: the location, connection and drive bay after a device type
// that leaves no place for them; 0 is what the formatter prints there.
void ReportSasDetailsIgnored(NodeArguments& in, const Argument& deviceType,
                             const Argument* const (&details)[3]) {
  for (const Argument* detail : details) {
    const TextSpan text = in.Span(*detail);
    if (text.Length != 0 && !(text.Length == 1 && text.Chars[0] == u'0')) {
      in.Report(PathProblemKind::ArgumentIgnored, *detail, 0, deviceType.Number);
    }
  }
}

// SAS and SasEx: the device type with its location, connection and drive
// bay as the 16-bit topology. NoTopology and a numeric topology leave no
// place for the last three.
UINT16 ReadSasTopology(NodeArguments& in, const Argument& deviceType, const Argument& location,
                       const Argument& connection, const Argument& driveBay) {
  const Argument* const details[3] = {&location, &connection, &driveBay};
  const NodeKeyword* keyword = in.Is(deviceType, SasDeviceTypeKeywords);
  const bool noTopology = keyword == &SasDeviceTypeKeywords.Words[0];
  UINT16 numeric = 0;
  if (keyword == nullptr) {
    numeric = static_cast<UINT16>(
        in.KeywordOrNumber(deviceType, SasDeviceTypeKeywords, 16, 0xFFFF, true));
    const StrictNumber value = ReadStrictNumber(in.Span(deviceType), false);
    if (in.Strict() && deviceType.Length != 0 && value.IsNumber && !value.Overflow &&
        value.Value <= 0xFFFF) {
      if (!TopologyKeepsBits(value.Value)) {
        in.Report(PathProblemKind::TopologyBitsUnused, deviceType, 0, value.Value);
      }
      ReportSasDetailsIgnored(in, deviceType, details);
    }
  } else if (noTopology && in.Strict()) {
    ReportSasDetailsIgnored(in, deviceType, details);
  }
  const UINT64 locationValue =
      in.KeywordOrNumber(location, SasLocationKeywords, 1, SASNode::TopologyLocationMask);
  const UINT64 connectionValue =
      in.KeywordOrNumber(connection, SasConnectionKeywords, 2, SASNode::TopologyConnectionMask);
  const auto bay = static_cast<UINT16>(in.Number(driveBay, 16, SASNode::TopologyBayMax));
  if (noTopology) {
    return SASNode::TopologyNone;
  }
  if (keyword == nullptr) {
    return numeric;
  }
  UINT16 topology =
      bay == 0 ? SASNode::TopologyNoBay
               : static_cast<UINT16>((static_cast<UINT8>(bay - 1) << SASNode::TopologyBayShift) |
                                     SASNode::TopologyOneBay);
  topology |= static_cast<UINT16>(keyword->Value);
  topology |= static_cast<UINT16>((locationValue & SASNode::TopologyLocationMask)
                                  << SASNode::TopologyLocationShift);
  topology |= static_cast<UINT16>((connectionValue & SASNode::TopologyConnectionMask)
                                  << SASNode::TopologyConnectionShift);
  return topology;
}

} // namespace

// Channel and drive accept a keyword or a number, while the LUN is a number only. The fields are 8
// bits wide, so the width and the largest meaningful value are passed separately.
bool ReadAta(NodeArguments& in) {
  const Argument channel = in.Next();
  const Argument drive = in.Next();
  const Argument lun = in.Next();
  const NodeOut node = in.New(AtaNode::Type, AtaNode::SubType, AtaNode::Length);
  node.Put(AtaNode::PrimarySecondary, static_cast<UINT8>(in.KeywordOrNumber(
                                          channel, AtaChannelKeywords, 8, AtaLargestMeaningful)));
  node.Put(AtaNode::SlaveMaster, static_cast<UINT8>(in.KeywordOrNumber(drive, AtaDriveKeywords, 8,
                                                                       AtaLargestMeaningful)));
  node.Put(AtaNode::Lun, in.Number(lun, AtaNode::Lun));
  return node.Built();
}

// The text gives the Pun first and the Lun second, which the order of the two field parameters
// expresses.
bool ReadScsi(NodeArguments& in) {
  return ReadTwoNumbers(in, ScsiNode::Type, ScsiNode::SubType, ScsiNode::Length, ScsiNode::Pun,
                        ScsiNode::Lun);
}

bool ReadFibre(NodeArguments& in) {
  return ReadTwoNumbers(in, FibreNode::Type, FibreNode::SubType, FibreNode::Length, FibreNode::WWN,
                        FibreNode::Lun);
}
// Takes the same two arguments as Fibre but writes them through the fields of FibreExNode, whose
// subtype and layout are its own.
bool ReadFibreEx(NodeArguments& in) {
  return ReadTwoNumbers(in, FibreExNode::Type, FibreExNode::SubType, FibreExNode::Length,
                        FibreExNode::WWN, FibreExNode::Lun);
}

bool ReadI1394(NodeArguments& in) {
  // HexNumber makes this node differ from the plain number readers: the text 10 is stored as 16,
  // and 0x10 gives the same value.
  const Argument guid = in.Next();
  const NodeOut node = in.New(I1394Node::Type, I1394Node::SubType, I1394Node::Length);
  // The 1394 GUID is always hexadecimal, with or without the 0x prefix.
  node.Put(I1394Node::Guid, in.HexNumber(guid, I1394Node::Guid));
  return node.Built();
}

bool ReadUSB(NodeArguments& in) {
  return ReadTwoNumbers(in, USBNode::Type, USBNode::SubType, USBNode::Length,
                        USBNode::ParentPortNumber, USBNode::InterfaceNumber);
}

bool ReadI2O(NodeArguments& in) {
  return ReadOneNumber(in, I2ONode::Type, I2ONode::SubType, I2ONode::Length, I2ONode::Tid);
}

// The five arguments follow the order of the text form. Only the second is a GUID, which is why
// this node cannot use the shared number readers.
bool ReadInfiniband(NodeArguments& in) {
  const Argument flags = in.Next();
  const Argument portGid = in.Next();
  const Argument service = in.Next();
  const Argument targetPort = in.Next();
  const Argument device = in.Next();
  const NodeOut node =
      in.New(InfinibandNode::Type, InfinibandNode::SubType, InfinibandNode::Length);
  node.Put(InfinibandNode::ResourceFlags, in.Number(flags, InfinibandNode::ResourceFlags));
  // Guid writes straight into the node, unlike the numbers around it, which are returned and then
  // put. Text that does not parse leaves the port GID zero.
  in.Guid(portGid, node, InfinibandNode::PortGid);
  node.Put(InfinibandNode::ServiceId, in.Number(service, InfinibandNode::ServiceId));
  node.Put(InfinibandNode::TargetPortId, in.Number(targetPort, InfinibandNode::TargetPortId));
  node.Put(InfinibandNode::DeviceId, in.Number(device, InfinibandNode::DeviceId));
  return node.Built();
}

// Here the vendor GUID comes from the text together with its data, whereas the named vendor nodes
// below supply a constant GUID.
bool ReadVenMsg(NodeArguments& in) {
  return ReadVendorNode(in, VenMsgNode::Type, VenMsgNode::SubType);
}

bool ReadVenPcAnsi(NodeArguments& in) {
  return ReadFixedVendorNode(in, PcAnsiGuid);
}
bool ReadVenVt100(NodeArguments& in) {
  return ReadFixedVendorNode(in, Vt100Guid);
}
bool ReadVenVt100Plus(NodeArguments& in) {
  return ReadFixedVendorNode(in, Vt100PlusGuid);
}
bool ReadVenUtf8(NodeArguments& in) {
  return ReadFixedVendorNode(in, VtUtf8Guid);
}
bool ReadDebugPort(NodeArguments& in) {
  return ReadFixedVendorNode(in, DebugPortGuid);
}

bool ReadUartFlowCtrl(NodeArguments& in) {
  const Argument map = in.Next();
  // UartFlowCtrlNode::Length is used instead of the vendor minimum because the flow control map is
  // stored behind the GUID.
  const NodeOut node = NewFixedVendorNode(in, UartFlowControlGuid, UartFlowCtrlNode::Length);
  // Only the keywords count: a number gives no flow control.
  node.Put(
      UartFlowCtrlNode::FlowControlMap,
      static_cast<UINT32>(in.Keyword(map, FlowControlKeywords, UartFlowCtrlNode::FlowControlNone)));
  return node.Built();
}

namespace {

// The arguments SAS and SasEx share, in text order.
struct SasArguments {
  Argument Address;
  Argument Lun;
  Argument Port;
  Argument DeviceType;
  Argument Location;
  Argument Connection;
  Argument DriveBay;
};

SasArguments NextSasArguments(NodeArguments& in) {
  SasArguments sas{};
  sas.Address = in.Next();
  sas.Lun = in.Next();
  sas.Port = in.Next();
  sas.DeviceType = in.Next();
  sas.Location = in.Next();
  sas.Connection = in.Next();
  sas.DriveBay = in.Next();
  return sas;
}

// Stores them in the fields of a layout: SAS numbers are little-endian,
// SasEx's address and LUN big-endian.
template <typename Number>
void PutSasArguments(NodeArguments& in, const NodeOut& node, const SasArguments& sas,
                     NodeField<Number> address, NodeField<Number> lun, NodeField<UINT16> port,
                     NodeField<UINT16> topology) {
  node.Put(address, in.Number(sas.Address, address));
  node.Put(lun, in.Number(sas.Lun, lun));
  node.Put(port, in.Number(sas.Port, port));
  node.Put(topology,
           ReadSasTopology(in, sas.DeviceType, sas.Location, sas.Connection, sas.DriveBay));
}

} // namespace

bool ReadSAS(NodeArguments& in) {
  const SasArguments sas = NextSasArguments(in);
  const Argument reserved = in.Next();
  const NodeOut node = NewFixedVendorNode(in, SasGuid, SASNode::Length);
  PutSasArguments(in, node, sas, SASNode::SasAddress, SASNode::Lun, SASNode::RelativeTargetPort,
                  SASNode::DeviceTopology);
  node.Put(SASNode::Reserved, in.Number(reserved, SASNode::Reserved));
  return node.Built();
}

bool ReadSasEx(NodeArguments& in) {
  const SasArguments sas = NextSasArguments(in);
  const NodeOut node = in.New(SasExNode::Type, SasExNode::SubType, SasExNode::Length);
  PutSasArguments(in, node, sas, SasExNode::SasAddress, SasExNode::Lun,
                  SasExNode::RelativeTargetPort, SasExNode::DeviceTopology);
  return node.Built();
}

bool ReadNVMe(NodeArguments& in) {
  const Argument namespaceId = in.Next();
  const Argument eui = in.Next();
  const NodeOut node = in.New(NVMeNode::Type, NVMeNode::SubType, NVMeNode::Length);
  node.Put(NVMeNode::NamespaceId, in.Number(namespaceId, NVMeNode::NamespaceId));
  // The identifier is written through a pointer into the node because its text form is parsed as a
  // whole, not as one number.
  in.Eui64(eui, node.At(NVMeNode::Eui64));
  return node.Built();
}

bool ReadUFS(NodeArguments& in) {
  return ReadTwoNumbers(in, UFSNode::Type, UFSNode::SubType, UFSNode::Length, UFSNode::Pun,
                        UFSNode::Lun);
}

bool ReadSD(NodeArguments& in) {
  // SD and eMMC nodes each carry just a slot number and differ only in the node description passed
  // here.
  return ReadOneNumber(in, SDNode::Type, SDNode::SubType, SDNode::Length, SDNode::SlotNumber);
}

bool ReadeMMC(NodeArguments& in) {
  return ReadOneNumber(in, eMMCNode::Type, eMMCNode::SubType, eMMCNode::Length,
                       eMMCNode::SlotNumber);
}

bool ReadSata(NodeArguments& in) {
  const Argument hbaPort = in.Next();
  const Argument multiplier = in.Next();
  const Argument lun = in.Next();
  const NodeOut node = in.New(SataNode::Type, SataNode::SubType, SataNode::Length);
  node.Put(SataNode::HbaPortNumber, in.Number(hbaPort, SataNode::HbaPortNumber));
  // An empty port multiplier port means the device is attached directly.
  const UINT16 port = in.Number(multiplier, SataNode::PortMultiplierPortNumber);
  // The test looks at the length of the text, not at the number, since empty text also reads as 0.
  // An explicit 0 therefore means multiplier port 0, while an empty argument gives
  // DirectlyAttached.
  node.Put(SataNode::PortMultiplierPortNumber,
           multiplier.Length == 0 ? SataNode::DirectlyAttached : port);
  node.Put(SataNode::Lun, in.Number(lun, SataNode::Lun));
  return node.Built();
}
