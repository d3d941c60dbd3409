// The layout of every device-path node kind, once: its type and subtype, its
// length, and each field's offset and width under the field's UEFI name. The
// parse routines, the format routines and the formatter's minimum-length rows
// all read these names. A namespace is named after the node's text name
// (SasEx -> SasExNode).
//
// Nodes are packed, so fields are never read through a cast pointer: the
// devpath helpers take a field and go through the unaligned reads and writes
// of lib/memory.
#pragma once

#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// A 64-bit number stored most significant byte first. As a field type it
// makes the byte order part of the field: the node writers store a
// NodeField<BigEndian64> big-endian, and a little-endian write of it does not
// compile.
struct BigEndian64 {
  UINT8 Bytes[8];
};

// A field of fixed width at Offset: T is UINT8 to UINT64 for a little-endian
// number, BigEndian64 for a big-endian one, EFI_GUID, or UINT8[n] for n bytes.
template <typename T>
struct NodeField {
  UINT16 Offset;
  static constexpr UINT16 Width = sizeof(T);
  // The offset just past the field.
  constexpr UINT16 End() const { return static_cast<UINT16>(Offset + Width); }
};

// A field that runs from Offset to the end of the node: data, a text, a list.
struct NodeTail {
  UINT16 Offset;
};

// The header every node starts with, for code that reads or writes it as
// bytes (EFI_DEVICE_PATH_PROTOCOL names the same fields).
namespace NodeHeader {
inline constexpr NodeField<UINT8> Type{0};
inline constexpr NodeField<UINT8> SubType{1};
inline constexpr NodeField<UINT16> Length{2};
static_assert(Length.End() == DEVICE_PATH_HEADER_LENGTH);
} // namespace NodeHeader

// Raw node (Path, HardwarePath, ...): any type and subtype, 4 + n bytes.
namespace RawNode {
inline constexpr NodeTail Data{4};
inline constexpr UINT16 MinimumLength = 4;
} // namespace RawNode

// Hardware nodes (type 1).

// Pci: hardware 1 / 1, 6 bytes.
namespace PciNode {
inline constexpr UINT8 Type = HARDWARE_DEVICE_PATH;
inline constexpr UINT8 SubType = 1;
inline constexpr NodeField<UINT8> Function{4};
inline constexpr NodeField<UINT8> Device{5};
inline constexpr UINT16 Length = 6;
static_assert(Length == Device.End());
} // namespace PciNode

// PcCard: hardware 1 / 2, 5 bytes.
namespace PcCardNode {
inline constexpr UINT8 Type = HARDWARE_DEVICE_PATH;
inline constexpr UINT8 SubType = 2;
inline constexpr NodeField<UINT8> FunctionNumber{4};
inline constexpr UINT16 Length = 5;
static_assert(Length == FunctionNumber.End());
} // namespace PcCardNode

// MemoryMapped: hardware 1 / 3, 24 bytes.
namespace MemoryMappedNode {
inline constexpr UINT8 Type = HARDWARE_DEVICE_PATH;
inline constexpr UINT8 SubType = 3;
inline constexpr NodeField<UINT32> MemoryType{4};
inline constexpr NodeField<UINT64> StartAddress{8};
inline constexpr NodeField<UINT64> EndAddress{16};
inline constexpr UINT16 Length = 24;
static_assert(Length == EndAddress.End());
} // namespace MemoryMappedNode

// The vendor layout of VenHw, VenMsg and VenMedia (and the messaging vendor
// nodes with fixed GUIDs): a GUID, then vendor data; 20 + n bytes.
namespace VendorNode {
inline constexpr NodeField<EFI_GUID> VendorGuid{4};
inline constexpr NodeTail Data{20};
inline constexpr UINT16 MinimumLength = 20;
static_assert(MinimumLength == VendorGuid.End() && MinimumLength == Data.Offset);
} // namespace VendorNode

// VenHw: hardware 1 / 4, the vendor layout.
namespace VenHwNode {
inline constexpr UINT8 Type = HARDWARE_DEVICE_PATH;
inline constexpr UINT8 SubType = 4;
using VendorNode::Data;
using VendorNode::MinimumLength;
using VendorNode::VendorGuid;
} // namespace VenHwNode

// Ctrl: hardware 1 / 5, 8 bytes.
namespace CtrlNode {
inline constexpr UINT8 Type = HARDWARE_DEVICE_PATH;
inline constexpr UINT8 SubType = 5;
inline constexpr NodeField<UINT32> ControllerNumber{4};
inline constexpr UINT16 Length = 8;
static_assert(Length == ControllerNumber.End());
} // namespace CtrlNode

// BMC: hardware 1 / 6, 13 bytes; BaseAddress is unaligned.
namespace BMCNode {
inline constexpr UINT8 Type = HARDWARE_DEVICE_PATH;
inline constexpr UINT8 SubType = 6;
inline constexpr NodeField<UINT8> InterfaceType{4};
inline constexpr NodeField<UINT64> BaseAddress{5};
inline constexpr UINT16 Length = 13;
static_assert(Length == BaseAddress.End());
} // namespace BMCNode

// ACPI nodes (type 2).

// Acpi (and PciRoot, PcieRoot, Floppy, ...): ACPI 2 / 1, 12 bytes. HID is a
// packed EISA ID.
namespace AcpiNode {
inline constexpr UINT8 Type = ACPI_DEVICE_PATH;
inline constexpr UINT8 SubType = 1;
inline constexpr NodeField<UINT32> HID{4};
inline constexpr NodeField<UINT32> UID{8};
inline constexpr UINT16 Length = 12;
// The packed EISA ID "PNP" in the low 16 bits of a HID; the product number
// goes in the high 16 bits.
inline constexpr UINT32 PnpEisaPrefix = 0x41D0;
inline constexpr UINT16 ProductPciRoot = 0x0A03;
inline constexpr UINT16 ProductPcieRoot = 0x0A08;
inline constexpr UINT16 ProductFloppy = 0x0604;
inline constexpr UINT16 ProductKeyboard = 0x0301;
inline constexpr UINT16 ProductSerial = 0x0501;
inline constexpr UINT16 ProductParallelPort = 0x0401;
static_assert(Length == UID.End());
} // namespace AcpiNode

// AcpiEx and AcpiExp: ACPI 2 / 2, 19 + h + u + c bytes. From HIDSTR on, three
// zero-ended ASCII strings follow one another: HIDSTR, UIDSTR, CIDSTR.
namespace AcpiExNode {
inline constexpr UINT8 Type = ACPI_DEVICE_PATH;
inline constexpr UINT8 SubType = 2;
inline constexpr NodeField<UINT32> HID{4};
inline constexpr NodeField<UINT32> UID{8};
inline constexpr NodeField<UINT32> CID{12};
inline constexpr NodeTail HIDSTR{16};
// Three empty strings: three zero bytes.
inline constexpr UINT16 MinimumLength = 19;
static_assert(MinimumLength == HIDSTR.Offset + 3);
} // namespace AcpiExNode

// AcpiAdr: ACPI 2 / 3, 4 + 4k bytes for k ADR values, k at least 1.
namespace AcpiAdrNode {
inline constexpr UINT8 Type = ACPI_DEVICE_PATH;
inline constexpr UINT8 SubType = 3;
// The first ADR; the further ones follow it, ADR.Width bytes each.
inline constexpr NodeField<UINT32> ADR{4};
inline constexpr UINT16 MinimumLength = 8;
static_assert(MinimumLength == ADR.End());
} // namespace AcpiAdrNode

// Messaging nodes (type 3): storage and bus.

// Ata: messaging 3 / 1, 8 bytes.
namespace AtaNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 1;
inline constexpr NodeField<UINT8> PrimarySecondary{4};
inline constexpr NodeField<UINT8> SlaveMaster{5};
inline constexpr NodeField<UINT16> Lun{6};
inline constexpr UINT16 Length = 8;
static_assert(Length == Lun.End());
// PrimarySecondary and SlaveMaster values.
inline constexpr UINT8 ChannelPrimary = 0;
inline constexpr UINT8 ChannelSecondary = 1;
inline constexpr UINT8 DriveMaster = 0;
inline constexpr UINT8 DriveSlave = 1;
} // namespace AtaNode

// Scsi: messaging 3 / 2, 8 bytes.
namespace ScsiNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 2;
inline constexpr NodeField<UINT16> Pun{4};
inline constexpr NodeField<UINT16> Lun{6};
inline constexpr UINT16 Length = 8;
static_assert(Length == Lun.End());
} // namespace ScsiNode

// Fibre: messaging 3 / 3, 24 bytes.
namespace FibreNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 3;
inline constexpr NodeField<UINT32> Reserved{4};
inline constexpr NodeField<UINT64> WWN{8};
inline constexpr NodeField<UINT64> Lun{16};
inline constexpr UINT16 Length = 24;
static_assert(Length == Lun.End());
} // namespace FibreNode

// FibreEx: messaging 3 / 21, the Fibre layout; WWN and Lun are big-endian.
namespace FibreExNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 21;
using FibreNode::Length;
using FibreNode::Reserved;
inline constexpr NodeField<BigEndian64> WWN{FibreNode::WWN.Offset};
inline constexpr NodeField<BigEndian64> Lun{FibreNode::Lun.Offset};
} // namespace FibreExNode

// I1394: messaging 3 / 4, 16 bytes. Guid is a 64-bit number, not an EFI_GUID.
namespace I1394Node {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 4;
inline constexpr NodeField<UINT32> Reserved{4};
inline constexpr NodeField<UINT64> Guid{8};
inline constexpr UINT16 Length = 16;
static_assert(Length == Guid.End());
} // namespace I1394Node

// USB: messaging 3 / 5, 6 bytes.
namespace USBNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 5;
inline constexpr NodeField<UINT8> ParentPortNumber{4};
inline constexpr NodeField<UINT8> InterfaceNumber{5};
inline constexpr UINT16 Length = 6;
static_assert(Length == InterfaceNumber.End());
} // namespace USBNode

// I2O: messaging 3 / 6, 8 bytes.
namespace I2ONode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 6;
inline constexpr NodeField<UINT32> Tid{4};
inline constexpr UINT16 Length = 8;
static_assert(Length == Tid.End());
} // namespace I2ONode

// Infiniband: messaging 3 / 9, 48 bytes.
namespace InfinibandNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 9;
inline constexpr NodeField<UINT32> ResourceFlags{4};
inline constexpr NodeField<EFI_GUID> PortGid{8};
inline constexpr NodeField<UINT64> ServiceId{24};
inline constexpr NodeField<UINT64> TargetPortId{32};
inline constexpr NodeField<UINT64> DeviceId{40};
inline constexpr UINT16 Length = 48;
static_assert(Length == DeviceId.End());
} // namespace InfinibandNode

// VenMsg: messaging 3 / 10, the vendor layout. VenPcAnsi, VenVt100,
// VenVt100Plus, VenUtf8 and DebugPort are this node with a fixed VendorGuid
// and no data.
namespace VenMsgNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 10;
using VendorNode::Data;
using VendorNode::MinimumLength;
using VendorNode::VendorGuid;
} // namespace VenMsgNode

// UartFlowCtrl: messaging 3 / 10 with the UART flow-control GUID, 24 bytes.
namespace UartFlowCtrlNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = VenMsgNode::SubType;
using VendorNode::VendorGuid;
inline constexpr NodeField<UINT32> FlowControlMap{20};
inline constexpr UINT16 Length = 24;
static_assert(Length == FlowControlMap.End());
// FlowControlMap values.
inline constexpr UINT32 FlowControlNone = 0;
inline constexpr UINT32 FlowControlHardware = 1;
inline constexpr UINT32 FlowControlXonXoff = 2;
} // namespace UartFlowCtrlNode

// SAS: messaging 3 / 10 with the SAS GUID, 44 bytes.
namespace SASNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = VenMsgNode::SubType;
using VendorNode::VendorGuid;
inline constexpr NodeField<UINT32> Reserved{20};
inline constexpr NodeField<UINT64> SasAddress{24};
inline constexpr NodeField<UINT64> Lun{32};
inline constexpr NodeField<UINT16> DeviceTopology{40};
inline constexpr NodeField<UINT16> RelativeTargetPort{42};
inline constexpr UINT16 Length = 44;
static_assert(Length == RelativeTargetPort.End());
// The DeviceTopology bits, shared with SasEx. Bits 0 to 3 give the kind:
// no topology, one without a drive bay, one with a bay number in bits 8 to
// 15 (the bay minus 1); other kinds and bit 7 are reserved.
inline constexpr UINT16 TopologyKindMask = 0x000F;
inline constexpr UINT16 TopologyNone = 0x0000;
inline constexpr UINT16 TopologyNoBay = 0x0001;
inline constexpr UINT16 TopologyOneBay = 0x0002;
inline constexpr UINT16 TopologyReserved = 0x0080;
// Set for a SATA device, clear for SAS.
inline constexpr UINT16 TopologySata = 0x0010;
// One bit at 5: external (1) or internal (0).
inline constexpr UINT8 TopologyLocationShift = 5;
inline constexpr UINT16 TopologyLocationMask = 0x1;
// Two bits at 6: expanded (1) or direct (0).
inline constexpr UINT8 TopologyConnectionShift = 6;
inline constexpr UINT16 TopologyConnectionMask = 0x3;
inline constexpr UINT8 TopologyBayShift = 8;
inline constexpr UINTN TopologyBayMax = 256;
} // namespace SASNode

// SasEx: messaging 3 / 22, 24 bytes; the two 8-byte numbers are big-endian.
namespace SasExNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 22;
inline constexpr NodeField<BigEndian64> SasAddress{4};
inline constexpr NodeField<BigEndian64> Lun{12};
inline constexpr NodeField<UINT16> DeviceTopology{20};
inline constexpr NodeField<UINT16> RelativeTargetPort{22};
inline constexpr UINT16 Length = 24;
static_assert(Length == RelativeTargetPort.End());
} // namespace SasExNode

// NVMe: messaging 3 / 23, 16 bytes. Eui64 read as a little-endian number has
// its most significant byte first in the text.
namespace NVMeNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 23;
inline constexpr NodeField<UINT32> NamespaceId{4};
inline constexpr NodeField<UINT8[8]> Eui64{8};
inline constexpr UINT16 Length = 16;
static_assert(Length == Eui64.End());
} // namespace NVMeNode

// UFS: messaging 3 / 25, 6 bytes.
namespace UFSNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 25;
inline constexpr NodeField<UINT8> Pun{4};
inline constexpr NodeField<UINT8> Lun{5};
inline constexpr UINT16 Length = 6;
static_assert(Length == Lun.End());
} // namespace UFSNode

// SD: messaging 3 / 26, 5 bytes.
namespace SDNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 26;
inline constexpr NodeField<UINT8> SlotNumber{4};
inline constexpr UINT16 Length = 5;
static_assert(Length == SlotNumber.End());
} // namespace SDNode

// eMMC: messaging 3 / 29, the SD layout.
namespace eMMCNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 29;
using SDNode::Length;
using SDNode::SlotNumber;
} // namespace eMMCNode

// Sata: messaging 3 / 18, 10 bytes.
namespace SataNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 18;
inline constexpr NodeField<UINT16> HbaPortNumber{4};
// 0xFFFF when the device is attached directly.
inline constexpr NodeField<UINT16> PortMultiplierPortNumber{6};
inline constexpr NodeField<UINT16> Lun{8};
inline constexpr UINT16 Length = 10;
static_assert(Length == Lun.End());
// PortMultiplierPortNumber of a device attached directly.
inline constexpr UINT16 DirectlyAttached = 0xFFFF;
} // namespace SataNode

// Messaging nodes (type 3): network.

// MAC: messaging 3 / 11, 37 bytes.
namespace MACNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 11;
inline constexpr NodeField<UINT8[32]> MacAddress{4};
inline constexpr NodeField<UINT8> IfType{36};
inline constexpr UINT16 Length = 37;
static_assert(Length == IfType.End());
// Interface types 0 and 1 (Ethernet) use the first 6 address bytes; the
// others use all 32.
inline constexpr UINT8 LastEthernetIfType = 1;
inline constexpr UINTN EthernetAddressBytes = 6;
} // namespace MACNode

// IPv4: messaging 3 / 12, 27 bytes; addresses in text order. A node from
// before GatewayIpAddress and SubnetMask were added ends after
// StaticIpAddress.
// The Protocol field of IPv4 and IPv6: an IANA protocol number.
namespace IpProtocol {
inline constexpr UINT16 Tcp = 6;
inline constexpr UINT16 Udp = 17;
} // namespace IpProtocol

namespace IPv4Node {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 12;
inline constexpr NodeField<UINT8[4]> LocalIpAddress{4};
inline constexpr NodeField<UINT8[4]> RemoteIpAddress{8};
inline constexpr NodeField<UINT16> LocalPort{12};
inline constexpr NodeField<UINT16> RemotePort{14};
inline constexpr NodeField<UINT16> Protocol{16};
inline constexpr NodeField<UINT8> StaticIpAddress{18};
inline constexpr NodeField<UINT8[4]> GatewayIpAddress{19};
inline constexpr NodeField<UINT8[4]> SubnetMask{23};
inline constexpr UINT16 Length = 27;
inline constexpr UINT16 MinimumLength = StaticIpAddress.End();
static_assert(Length == SubnetMask.End());
// StaticIpAddress values.
inline constexpr UINT8 AddressFromDhcp = 0;
inline constexpr UINT8 AddressStatic = 1;
} // namespace IPv4Node

// IPv6: messaging 3 / 13, 60 bytes; addresses in network order. A node from
// before PrefixLength and GatewayIpAddress were added ends after
// IpAddressOrigin.
namespace IPv6Node {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 13;
inline constexpr NodeField<UINT8[16]> LocalIpAddress{4};
inline constexpr NodeField<UINT8[16]> RemoteIpAddress{20};
inline constexpr NodeField<UINT16> LocalPort{36};
inline constexpr NodeField<UINT16> RemotePort{38};
inline constexpr NodeField<UINT16> Protocol{40};
inline constexpr NodeField<UINT8> IpAddressOrigin{42};
inline constexpr NodeField<UINT8> PrefixLength{43};
inline constexpr NodeField<UINT8[16]> GatewayIpAddress{44};
inline constexpr UINT16 Length = 60;
inline constexpr UINT16 MinimumLength = IpAddressOrigin.End();
static_assert(Length == GatewayIpAddress.End());
// IpAddressOrigin values.
inline constexpr UINT8 OriginStatic = 0;
inline constexpr UINT8 OriginStatelessAutoConfigure = 1;
inline constexpr UINT8 OriginStatefulAutoConfigure = 2;
} // namespace IPv6Node

// iSCSI: messaging 3 / 19, 19 + n bytes; Lun is big-endian, TargetName is n
// ASCII bytes and a zero byte.
namespace iSCSINode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 19;
inline constexpr NodeField<UINT16> NetworkProtocol{4};
inline constexpr NodeField<UINT16> LoginOption{6};
inline constexpr NodeField<BigEndian64> Lun{8};
inline constexpr NodeField<UINT16> TargetPortalGroupTag{16};
inline constexpr NodeTail TargetName{18};
inline constexpr UINT16 MinimumLength = 19;
static_assert(MinimumLength == TargetName.Offset + 1);
// LoginOption bits.
inline constexpr UINT16 HeaderDigestCrc32c = 0x0002;
inline constexpr UINT16 DataDigestCrc32c = 0x0008;
inline constexpr UINT16 AuthenticationNone = 0x0800;
inline constexpr UINT16 AuthenticationChapUni = 0x1000;
// NetworkProtocol values.
inline constexpr UINT16 NetworkProtocolTcp = 0;
inline constexpr UINT16 NetworkProtocolReserved = 1;
} // namespace iSCSINode

// Vlan: messaging 3 / 20, 6 bytes.
namespace VlanNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 20;
inline constexpr NodeField<UINT16> VlanId{4};
inline constexpr UINT16 Length = 6;
static_assert(Length == VlanId.End());
} // namespace VlanNode

// Uri: messaging 3 / 24, 4 + n bytes of ASCII with no zero byte.
namespace UriNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 24;
inline constexpr NodeTail Uri{4};
inline constexpr UINT16 MinimumLength = 4;
static_assert(MinimumLength == Uri.Offset);
} // namespace UriNode

// Dns: messaging 3 / 31, 5 + 16k bytes for k server addresses. DnsServerIp is
// the first 16-byte slot, the others follow it; an IPv4 address fills the
// first 4 bytes of its slot.
namespace DnsNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 31;
inline constexpr NodeField<UINT8> IsIPv6{4};
inline constexpr NodeField<UINT8[16]> DnsServerIp{5};
// One server address: Dns() names none and does not parse back.
inline constexpr UINT16 MinimumLength = DnsServerIp.End();
// IsIPv6 values.
inline constexpr UINT8 FamilyIpv4 = 0;
inline constexpr UINT8 FamilyIpv6 = 1;
} // namespace DnsNode

// Messaging nodes (type 3): UART, USB and wireless.

// Uart: messaging 3 / 14, 19 bytes.
namespace UartNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 14;
inline constexpr NodeField<UINT32> Reserved{4};
inline constexpr NodeField<UINT64> BaudRate{8};
inline constexpr NodeField<UINT8> DataBits{16};
inline constexpr NodeField<UINT8> Parity{17};
inline constexpr NodeField<UINT8> StopBits{18};
inline constexpr UINT16 Length = 19;
static_assert(Length == StopBits.End());
// Parity values.
inline constexpr UINT8 ParityDefault = 0;
inline constexpr UINT8 ParityNone = 1;
inline constexpr UINT8 ParityEven = 2;
inline constexpr UINT8 ParityOdd = 3;
inline constexpr UINT8 ParityMark = 4;
inline constexpr UINT8 ParitySpace = 5;
// StopBits values.
inline constexpr UINT8 StopBitsDefault = 0;
inline constexpr UINT8 StopBitsOne = 1;
inline constexpr UINT8 StopBitsOneAndHalf = 2;
inline constexpr UINT8 StopBitsTwo = 3;
} // namespace UartNode

// UsbClass (and UsbAudio, UsbHID, ...): messaging 3 / 15, 11 bytes.
namespace UsbClassNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 15;
inline constexpr NodeField<UINT16> VendorId{4};
inline constexpr NodeField<UINT16> ProductId{6};
inline constexpr NodeField<UINT8> DeviceClass{8};
inline constexpr NodeField<UINT8> DeviceSubClass{9};
inline constexpr NodeField<UINT8> DeviceProtocol{10};
inline constexpr UINT16 Length = 11;
static_assert(Length == DeviceProtocol.End());
} // namespace UsbClassNode

// UsbWwid: messaging 3 / 16, 10 + 2n bytes; SerialNumber is n CHAR16
// characters with no terminating zero.
namespace UsbWwidNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 16;
inline constexpr NodeField<UINT16> InterfaceNumber{4};
inline constexpr NodeField<UINT16> VendorId{6};
inline constexpr NodeField<UINT16> ProductId{8};
inline constexpr NodeTail SerialNumber{10};
inline constexpr UINT16 MinimumLength = 10;
static_assert(MinimumLength == SerialNumber.Offset);
} // namespace UsbWwidNode

// Unit: messaging 3 / 17, 5 bytes.
namespace UnitNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 17;
inline constexpr NodeField<UINT8> Lun{4};
inline constexpr UINT16 Length = 5;
static_assert(Length == Lun.End());
} // namespace UnitNode

// Bluetooth: messaging 3 / 27, 10 bytes; the address in text order.
namespace BluetoothNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 27;
inline constexpr NodeField<UINT8[6]> DeviceAddress{4};
inline constexpr UINT16 Length = 10;
static_assert(Length == DeviceAddress.End());
} // namespace BluetoothNode

// Wi-Fi: messaging 3 / 28, 36 bytes; Ssid is ASCII, zero-filled after the
// last character, with no zero byte when it has 32 characters.
namespace WiFiNode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 28;
inline constexpr NodeField<UINT8[32]> Ssid{4};
inline constexpr UINT16 Length = 36;
static_assert(Length == Ssid.End());
} // namespace WiFiNode

// BluetoothLE: messaging 3 / 30, 11 bytes; the Bluetooth address, then its
// type.
namespace BluetoothLENode {
inline constexpr UINT8 Type = MESSAGING_DEVICE_PATH;
inline constexpr UINT8 SubType = 30;
using BluetoothNode::DeviceAddress;
inline constexpr NodeField<UINT8> AddressType{10};
inline constexpr UINT16 Length = 11;
static_assert(Length == AddressType.End() && AddressType.Offset == DeviceAddress.End());
} // namespace BluetoothLENode

// Media nodes (type 4).

// HD: media 4 / 1, 42 bytes. An MBR signature is the first 4 bytes of
// PartitionSignature, a GPT signature all 16 as an EFI_GUID.
namespace HDNode {
inline constexpr UINT8 Type = MEDIA_DEVICE_PATH;
inline constexpr UINT8 SubType = 1;
inline constexpr NodeField<UINT32> PartitionNumber{4};
inline constexpr NodeField<UINT64> PartitionStart{8};
inline constexpr NodeField<UINT64> PartitionSize{16};
inline constexpr NodeField<EFI_GUID> PartitionSignature{24};
inline constexpr NodeField<UINT32> MbrSignature{PartitionSignature.Offset};
inline constexpr NodeField<UINT8> PartitionFormat{40};
inline constexpr NodeField<UINT8> SignatureType{41};
inline constexpr UINT16 Length = 42;
static_assert(Length == SignatureType.End());
// PartitionFormat values.
inline constexpr UINT8 FormatMbr = 1;
inline constexpr UINT8 FormatGpt = 2;
// SignatureType values: no signature, the 32-bit MBR disk signature, or the
// partition's GUID.
inline constexpr UINT8 SignatureNone = 0;
inline constexpr UINT8 SignatureMbr = 1;
inline constexpr UINT8 SignatureGuid = 2;
} // namespace HDNode

// CDROM: media 4 / 2, 24 bytes.
namespace CDROMNode {
inline constexpr UINT8 Type = MEDIA_DEVICE_PATH;
inline constexpr UINT8 SubType = 2;
inline constexpr NodeField<UINT32> BootEntry{4};
inline constexpr NodeField<UINT64> PartitionStart{8};
inline constexpr NodeField<UINT64> PartitionSize{16};
inline constexpr UINT16 Length = 24;
static_assert(Length == PartitionSize.End());
} // namespace CDROMNode

// VenMedia: media 4 / 3, the vendor layout.
namespace VenMediaNode {
inline constexpr UINT8 Type = MEDIA_DEVICE_PATH;
inline constexpr UINT8 SubType = 3;
using VendorNode::Data;
using VendorNode::MinimumLength;
using VendorNode::VendorGuid;
} // namespace VenMediaNode

// File path: media 4 / 4, the CHAR16 PathName and a zero character. Text
// without a node name builds it.
namespace FilePathNode {
inline constexpr UINT8 Type = MEDIA_DEVICE_PATH;
inline constexpr UINT8 SubType = 4;
inline constexpr NodeTail PathName{4};
// At least the terminating zero character.
inline constexpr UINT16 MinimumLength = PathName.Offset + sizeof(CHAR16);
} // namespace FilePathNode

// Media: media 4 / 5, 20 bytes.
namespace MediaNode {
inline constexpr UINT8 Type = MEDIA_DEVICE_PATH;
inline constexpr UINT8 SubType = 5;
inline constexpr NodeField<EFI_GUID> Protocol{4};
inline constexpr UINT16 Length = 20;
static_assert(Length == Protocol.End());
} // namespace MediaNode

// FvFile: media 4 / 6, 20 bytes.
namespace FvFileNode {
inline constexpr UINT8 Type = MEDIA_DEVICE_PATH;
inline constexpr UINT8 SubType = 6;
inline constexpr NodeField<EFI_GUID> FvFileName{4};
inline constexpr UINT16 Length = 20;
static_assert(Length == FvFileName.End());
} // namespace FvFileNode

// Fv: media 4 / 7, 20 bytes.
namespace FvNode {
inline constexpr UINT8 Type = MEDIA_DEVICE_PATH;
inline constexpr UINT8 SubType = 7;
inline constexpr NodeField<EFI_GUID> FvName{4};
inline constexpr UINT16 Length = 20;
static_assert(Length == FvName.End());
} // namespace FvNode

// Offset: media 4 / 8, 24 bytes.
namespace OffsetNode {
inline constexpr UINT8 Type = MEDIA_DEVICE_PATH;
inline constexpr UINT8 SubType = 8;
inline constexpr NodeField<UINT32> Reserved{4};
inline constexpr NodeField<UINT64> StartingOffset{8};
inline constexpr NodeField<UINT64> EndingOffset{16};
inline constexpr UINT16 Length = 24;
static_assert(Length == EndingOffset.End());
} // namespace OffsetNode

// RamDisk (and VirtualDisk, VirtualCD, ...): media 4 / 9, 38 bytes; the two
// addresses are unaligned.
namespace RamDiskNode {
inline constexpr UINT8 Type = MEDIA_DEVICE_PATH;
inline constexpr UINT8 SubType = 9;
inline constexpr NodeField<UINT64> StartingAddress{4};
inline constexpr NodeField<UINT64> EndingAddress{12};
inline constexpr NodeField<EFI_GUID> DiskTypeGuid{20};
inline constexpr NodeField<UINT16> DiskInstance{36};
inline constexpr UINT16 Length = 38;
static_assert(Length == DiskInstance.End());
} // namespace RamDiskNode

// BBS node (type 5).

// BBS: BBS 5 / 1, 9 + d bytes; DescriptionString is d ASCII bytes and a zero
// byte.
namespace BBSNode {
inline constexpr UINT8 Type = BBS_DEVICE_PATH;
inline constexpr UINT8 SubType = 1;
inline constexpr NodeField<UINT16> DeviceType{4};
inline constexpr NodeField<UINT16> StatusFlag{6};
inline constexpr NodeTail DescriptionString{8};
inline constexpr UINT16 MinimumLength = 9;
static_assert(MinimumLength == DescriptionString.Offset + 1);
// DeviceType values.
inline constexpr UINT16 DeviceFloppy = 1;
inline constexpr UINT16 DeviceHardDisk = 2;
inline constexpr UINT16 DeviceCdRom = 3;
inline constexpr UINT16 DevicePcmcia = 4;
inline constexpr UINT16 DeviceUsb = 5;
inline constexpr UINT16 DeviceNetwork = 6;
} // namespace BBSNode

// End of one instance: 0x7F / 1, the header alone.
namespace EndInstanceNode {
inline constexpr UINT8 Type = END_DEVICE_PATH_TYPE;
inline constexpr UINT8 SubType = END_INSTANCE_DEVICE_PATH_SUBTYPE;
inline constexpr UINT16 Length = DEVICE_PATH_HEADER_LENGTH;
} // namespace EndInstanceNode

// How a text field of a node is written and where it ends.
enum class NodeTextEncoding : UINT8 { Ascii, Ucs2 };
enum class NodeTextEnd : UINT8 {
  // Each text ends with a zero character inside the node; a node whose text
  // runs to its end without one is printed in the generic form.
  Zero,
  // The text runs to the node's end; a zero character, if any, ends it early.
  NodeEnd,
  // The text fills Width bytes; a zero character, if any, ends it early.
  FixedWidth,
};

// The text fields of a node kind: Count texts one after another from Offset
// (AcpiEx has three; every other kind with text has one), each read as
// Encoding up to End. Bare marks a text that is the whole node text (a file
// path) rather than an argument inside Name(...). Count 0: no text field.
struct NodeTextField {
  UINT16 Offset;
  NodeTextEncoding Encoding;
  NodeTextEnd End;
  UINT8 Count;
  bool Bare;
  // FixedWidth: the bytes of the field.
  UINT16 Width;
};

constexpr NodeTextField AsciiTextToZero(NodeTail field, UINT8 count = 1) {
  return {field.Offset, NodeTextEncoding::Ascii, NodeTextEnd::Zero, count, false, 0};
}
constexpr NodeTextField AsciiTextToNodeEnd(NodeTail field) {
  return {field.Offset, NodeTextEncoding::Ascii, NodeTextEnd::NodeEnd, 1, false, 0};
}
template <UINTN N>
constexpr NodeTextField AsciiTextOfWidth(NodeField<UINT8[N]> field) {
  return {field.Offset, NodeTextEncoding::Ascii, NodeTextEnd::FixedWidth, 1, false, field.Width};
}
constexpr NodeTextField Ucs2TextToNodeEnd(NodeTail field) {
  return {field.Offset, NodeTextEncoding::Ucs2, NodeTextEnd::NodeEnd, 1, false, 0};
}
constexpr NodeTextField Ucs2BareTextToZero(NodeTail field) {
  return {field.Offset, NodeTextEncoding::Ucs2, NodeTextEnd::Zero, 1, true, 0};
}

// The whole shape of every node kind with a text form of its own, by type
// and subtype: the fewest bytes its fields need (Length for a fixed-size
// node, MinimumLength for the others) and its text fields. The formatter
// reads it to decide whether a node's routine may print it: the node is at
// least MinimumLength bytes, each zero-ended text ends inside it, and no text
// holds a character the parser would take as syntax; any other node is
// printed in the generic form. Every row has a formatter row and the
// other way round (checked where the formatter's table is compiled).
struct NodeLayoutEntry {
  UINT8 Type;
  UINT8 SubType;
  UINT16 MinimumLength;
  NodeTextField Text;
};

inline constexpr NodeLayoutEntry NodeLayoutTable[] = {
    {PciNode::Type, PciNode::SubType, PciNode::Length, {}},
    {PcCardNode::Type, PcCardNode::SubType, PcCardNode::Length, {}},
    {MemoryMappedNode::Type, MemoryMappedNode::SubType, MemoryMappedNode::Length, {}},
    {VenHwNode::Type, VenHwNode::SubType, VenHwNode::MinimumLength, {}},
    {CtrlNode::Type, CtrlNode::SubType, CtrlNode::Length, {}},
    {BMCNode::Type, BMCNode::SubType, BMCNode::Length, {}},
    {AcpiNode::Type, AcpiNode::SubType, AcpiNode::Length, {}},
    {AcpiExNode::Type, AcpiExNode::SubType, AcpiExNode::MinimumLength,
     AsciiTextToZero(AcpiExNode::HIDSTR, 3)},
    {AcpiAdrNode::Type, AcpiAdrNode::SubType, AcpiAdrNode::MinimumLength, {}},
    {AtaNode::Type, AtaNode::SubType, AtaNode::Length, {}},
    {ScsiNode::Type, ScsiNode::SubType, ScsiNode::Length, {}},
    {FibreNode::Type, FibreNode::SubType, FibreNode::Length, {}},
    {FibreExNode::Type, FibreExNode::SubType, FibreExNode::Length, {}},
    {I1394Node::Type, I1394Node::SubType, I1394Node::Length, {}},
    {USBNode::Type, USBNode::SubType, USBNode::Length, {}},
    {I2ONode::Type, I2ONode::SubType, I2ONode::Length, {}},
    {InfinibandNode::Type, InfinibandNode::SubType, InfinibandNode::Length, {}},
    {VenMsgNode::Type, VenMsgNode::SubType, VenMsgNode::MinimumLength, {}},
    {SasExNode::Type, SasExNode::SubType, SasExNode::Length, {}},
    {NVMeNode::Type, NVMeNode::SubType, NVMeNode::Length, {}},
    {UFSNode::Type, UFSNode::SubType, UFSNode::Length, {}},
    {SDNode::Type, SDNode::SubType, SDNode::Length, {}},
    {eMMCNode::Type, eMMCNode::SubType, eMMCNode::Length, {}},
    {SataNode::Type, SataNode::SubType, SataNode::Length, {}},
    {MACNode::Type, MACNode::SubType, MACNode::Length, {}},
    {IPv4Node::Type, IPv4Node::SubType, IPv4Node::MinimumLength, {}},
    {IPv6Node::Type, IPv6Node::SubType, IPv6Node::MinimumLength, {}},
    {iSCSINode::Type, iSCSINode::SubType, iSCSINode::MinimumLength,
     AsciiTextToZero(iSCSINode::TargetName)},
    {VlanNode::Type, VlanNode::SubType, VlanNode::Length, {}},
    {UriNode::Type, UriNode::SubType, UriNode::MinimumLength, AsciiTextToNodeEnd(UriNode::Uri)},
    {DnsNode::Type, DnsNode::SubType, DnsNode::MinimumLength, {}},
    {UartNode::Type, UartNode::SubType, UartNode::Length, {}},
    {UsbClassNode::Type, UsbClassNode::SubType, UsbClassNode::Length, {}},
    {UsbWwidNode::Type, UsbWwidNode::SubType, UsbWwidNode::MinimumLength,
     Ucs2TextToNodeEnd(UsbWwidNode::SerialNumber)},
    {UnitNode::Type, UnitNode::SubType, UnitNode::Length, {}},
    {BluetoothNode::Type, BluetoothNode::SubType, BluetoothNode::Length, {}},
    {WiFiNode::Type, WiFiNode::SubType, WiFiNode::Length, AsciiTextOfWidth(WiFiNode::Ssid)},
    {BluetoothLENode::Type, BluetoothLENode::SubType, BluetoothLENode::Length, {}},
    {HDNode::Type, HDNode::SubType, HDNode::Length, {}},
    {CDROMNode::Type, CDROMNode::SubType, CDROMNode::Length, {}},
    {VenMediaNode::Type, VenMediaNode::SubType, VenMediaNode::MinimumLength, {}},
    {FilePathNode::Type, FilePathNode::SubType, FilePathNode::MinimumLength,
     Ucs2BareTextToZero(FilePathNode::PathName)},
    {MediaNode::Type, MediaNode::SubType, MediaNode::Length, {}},
    {FvFileNode::Type, FvFileNode::SubType, FvFileNode::Length, {}},
    {FvNode::Type, FvNode::SubType, FvNode::Length, {}},
    {OffsetNode::Type, OffsetNode::SubType, OffsetNode::Length, {}},
    {RamDiskNode::Type, RamDiskNode::SubType, RamDiskNode::Length, {}},
    {BBSNode::Type, BBSNode::SubType, BBSNode::MinimumLength,
     AsciiTextToZero(BBSNode::DescriptionString)},
    {EndInstanceNode::Type, EndInstanceNode::SubType, EndInstanceNode::Length, {}},
};

inline constexpr UINTN NodeLayoutCount = sizeof NodeLayoutTable / sizeof NodeLayoutTable[0];

// The row of a type and subtype in NodeLayoutTable, or NodeLayoutCount when
// the table has no such node kind.
constexpr UINTN NodeLayoutRow(UINT8 type, UINT8 subType) {
  for (UINTN row = 0; row < NodeLayoutCount; ++row) {
    if (NodeLayoutTable[row].Type == type && NodeLayoutTable[row].SubType == subType) {
      return row;
    }
  }
  return NodeLayoutCount;
}

namespace NodeLayoutCheck {
// The first row whose text fields do not lie inside its minimum length (a
// zero-ended text needs at least its zeros there, a fixed-width one its
// width), or NodeLayoutCount.
constexpr UINTN FirstTextOutsideMinimum() {
  for (UINTN row = 0; row < NodeLayoutCount; ++row) {
    const NodeLayoutEntry& entry = NodeLayoutTable[row];
    const NodeTextField& text = entry.Text;
    const UINTN unit = text.Encoding == NodeTextEncoding::Ucs2 ? 2 : 1;
    const UINTN least = text.End == NodeTextEnd::FixedWidth ? text.Width
                        : text.End == NodeTextEnd::Zero     ? text.Count * unit
                                                            : 0;
    if (text.Count != 0 && text.Offset + least > entry.MinimumLength) {
      return row;
    }
  }
  return NodeLayoutCount;
}
static_assert(FirstTextOutsideMinimum() == NodeLayoutCount,
              "a text field of NodeLayoutTable does not fit the row's minimum length");
} // namespace NodeLayoutCheck
