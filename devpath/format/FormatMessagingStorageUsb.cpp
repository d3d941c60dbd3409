// Messaging nodes (type 3) for storage and bus devices, and the USB family.
#include "devpath/format/FormatMessagingStorageUsb.h"

#include "devpath/format/NodeFields.h"
#include "lib/memory/Pool.h"

namespace {

struct UsbClassName {
  UINT8 DeviceClass;
  const CHAR16* Name;
};

constexpr UsbClassName UsbClassNames[] = {
    {1, u"UsbAudio"},      {2, u"UsbCDCControl"},  {3, u"UsbHID"},          {6, u"UsbImage"},
    {7, u"UsbPrinter"},    {8, u"UsbMassStorage"}, {9, u"UsbHub"},          {10, u"UsbCDCData"},
    {11, u"UsbSmartCard"}, {14, u"UsbVideo"},      {220, u"UsbDiagnostic"}, {224, u"UsbWireless"},
};

constexpr UINT8 UsbApplicationClass = 254;

// Application-specific class (254) formats, indexed by subclass - 1.
constexpr const CHAR16* UsbApplicationFormats[] = {
    u"UsbDeviceFirmwareUpdate(0x%x,0x%x,0x%x)",
    u"UsbIrdaBridge(0x%x,0x%x,0x%x)",
    u"UsbTestAndMeasurement(0x%x,0x%x,0x%x)",
};

} // namespace

void FormatAta(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN) {
  const UINT16 lun = NodeRead(node, AtaNode::Lun);
  if (displayOnly) {
    AppendFormatted(buffer, u"Ata(0x%x)", lun);
    return;
  }
  AppendFormatted(buffer, u"Ata(%s,%s,0x%x)",
                  NodeRead(node, AtaNode::PrimarySecondary) == 1 ? u"Secondary" : u"Primary",
                  NodeRead(node, AtaNode::SlaveMaster) == 1 ? u"Slave" : u"Master", lun);
}

void FormatScsi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Scsi(0x%x,0x%x)", NodeRead(node, ScsiNode::Pun),
                  NodeRead(node, ScsiNode::Lun));
}

void FormatFibre(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Fibre(0x%lx,0x%lx)", NodeRead(node, FibreNode::WWN),
                  NodeRead(node, FibreNode::Lun));
}

// The two big-endian fields print byte by byte in node order.
void FormatFibreEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* w = NodeAt(node, FibreExNode::WWN);
  const UINT8* l = NodeAt(node, FibreExNode::Lun);
  AppendFormatted(buffer,
                  u"FibreEx(0x%02x%02x%02x%02x%02x%02x%02x%02x,0x%02x%02x%02x%02x%02x%02x%02x%02x)",
                  w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], l[0], l[1], l[2], l[3], l[4],
                  l[5], l[6], l[7]);
}

void FormatSasEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"SasEx(0x");
  AppendHexBytes(buffer, NodeAt(node, SasExNode::SasAddress), SasExNode::SasAddress.Width);
  AppendFormatted(buffer, u",0x");
  AppendHexBytes(buffer, NodeAt(node, SasExNode::Lun), SasExNode::Lun.Width);
  AppendFormatted(buffer, u",0x%x,", NodeRead(node, SasExNode::RelativeTargetPort));
  AppendSasTopology(buffer, NodeRead(node, SasExNode::DeviceTopology), u"");
  AppendFormatted(buffer, u")");
}

void FormatNVMe(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* eui = NodeAt(node, NVMeNode::Eui64);
  AppendFormatted(buffer, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
                  NodeRead(node, NVMeNode::NamespaceId), eui[7], eui[6], eui[5], eui[4], eui[3],
                  eui[2], eui[1], eui[0]);
}

void FormatUFS(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"UFS(0x%x,0x%x)", NodeRead(node, UFSNode::Pun),
                  NodeRead(node, UFSNode::Lun));
}

void FormatSD(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"SD(0x%x)", NodeRead(node, SDNode::SlotNumber));
}

void FormateMMC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"eMMC(0x%x)", NodeRead(node, eMMCNode::SlotNumber));
}

void FormatI1394(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"I1394(%016lx)", NodeRead(node, I1394Node::Guid));
}

void FormatUSB(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"USB(0x%x,0x%x)", NodeRead(node, USBNode::ParentPortNumber),
                  NodeRead(node, USBNode::InterfaceNumber));
}

// The serial number needs a terminated copy when its last character is not 0
// (or it is not aligned); when that copy cannot be made the buffer is marked
// failed and nothing is appended.
void FormatUsbWwid(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  NodeWideText serial;
  if (!TakeNodeWide(buffer, NodeBytes(node), UsbWwidNode::SerialNumber.Offset, NodeLength(node),
                    &serial)) {
    return;
  }
  AppendFormatted(buffer, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", NodeRead(node, UsbWwidNode::VendorId),
                  NodeRead(node, UsbWwidNode::ProductId),
                  NodeRead(node, UsbWwidNode::InterfaceNumber), serial.Text);
  PoolFree(serial.Copy);
}

void FormatUnit(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Unit(0x%x)", NodeRead(node, UnitNode::Lun));
}

void FormatUsbClass(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT16 vendor = NodeRead(node, UsbClassNode::VendorId);
  const UINT16 product = NodeRead(node, UsbClassNode::ProductId);
  const UINT8 deviceClass = NodeRead(node, UsbClassNode::DeviceClass);
  const UINT8 subClass = NodeRead(node, UsbClassNode::DeviceSubClass);
  const UINT8 protocol = NodeRead(node, UsbClassNode::DeviceProtocol);
  for (const UsbClassName& name : UsbClassNames) {
    if (name.DeviceClass == deviceClass) {
      AppendFormatted(buffer, u"%s(0x%x,0x%x,0x%x,0x%x)", name.Name, vendor, product, subClass,
                      protocol);
      return;
    }
  }
  if (deviceClass == UsbApplicationClass && subClass >= 1 && subClass <= 3) {
    AppendFormattedUnchecked(buffer, UsbApplicationFormats[subClass - 1], vendor, product,
                             protocol);
    return;
  }
  AppendFormatted(buffer, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", vendor, product, deviceClass,
                  subClass, protocol);
}

void FormatSata(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Sata(0x%x,0x%x,0x%x)", NodeRead(node, SataNode::HbaPortNumber),
                  NodeRead(node, SataNode::PortMultiplierPortNumber),
                  NodeRead(node, SataNode::Lun));
}

void FormatI2O(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"I2O(0x%x)", NodeRead(node, I2ONode::Tid));
}

void FormatInfiniband(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const EFI_GUID portGid = NodeRead(node, InfinibandNode::PortGid);
  AppendFormatted(buffer, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)",
                  NodeRead(node, InfinibandNode::ResourceFlags), &portGid,
                  NodeRead(node, InfinibandNode::ServiceId),
                  NodeRead(node, InfinibandNode::TargetPortId),
                  NodeRead(node, InfinibandNode::DeviceId));
}
