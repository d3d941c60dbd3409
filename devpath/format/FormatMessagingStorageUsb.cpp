// Messaging nodes (type 3) for storage and bus devices, and the USB family.
#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeFormatters.h"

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
  const UINT16 lun = NodeRead16(node, 6);
  if (displayOnly) {
    AppendFormatted(buffer, u"Ata(0x%x)", lun);
    return;
  }
  AppendFormatted(buffer, u"Ata(%s,%s,0x%x)", NodeBytes(node)[4] == 1 ? u"Secondary" : u"Primary",
                  NodeBytes(node)[5] == 1 ? u"Slave" : u"Master", lun);
}

void FormatScsi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Scsi(0x%x,0x%x)", NodeRead16(node, 4), NodeRead16(node, 6));
}

void FormatFibre(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Fibre(0x%lx,0x%lx)", NodeRead64(node, 8), NodeRead64(node, 16));
}

// The two big-endian fields print byte by byte in node order.
void FormatFibreEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* b = NodeBytes(node);
  AppendFormatted(buffer,
                  u"FibreEx(0x%02x%02x%02x%02x%02x%02x%02x%02x,0x%02x%02x%02x%02x%02x%02x%02x%02x)",
                  b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15], b[16], b[17], b[18], b[19],
                  b[20], b[21], b[22], b[23]);
}

void FormatSasEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"SasEx(0x");
  AppendHexBytes(buffer, NodeBytes(node) + 4, 8);
  AppendFormatted(buffer, u",0x");
  AppendHexBytes(buffer, NodeBytes(node) + 12, 8);
  AppendFormatted(buffer, u",0x%x,", NodeRead16(node, 22));
  AppendSasTopology(buffer, NodeRead16(node, 20), u"");
  AppendFormatted(buffer, u")");
}

void FormatNVMe(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT8* eui = NodeBytes(node) + 8;
  AppendFormatted(buffer, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
                  NodeRead32(node, 4), eui[7], eui[6], eui[5], eui[4], eui[3], eui[2], eui[1],
                  eui[0]);
}

void FormatUFS(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"UFS(0x%x,0x%x)", NodeBytes(node)[4], NodeBytes(node)[5]);
}

void FormatSD(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"SD(0x%x)", NodeBytes(node)[4]);
}

void FormateMMC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"eMMC(0x%x)", NodeBytes(node)[4]);
}

void FormatI1394(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"I1394(%016lx)", NodeRead64(node, 8));
}

void FormatUSB(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"USB(0x%x,0x%x)", NodeBytes(node)[4], NodeBytes(node)[5]);
}

// The serial number needs a terminated copy when its last character is not 0
// (or it is not aligned); when that copy cannot be made the buffer is marked
// failed and nothing is appended.
void FormatUsbWwid(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  NodeWideText serial;
  if (!TakeNodeWide(buffer, NodeBytes(node), 10, NodeLength(node), &serial)) {
    return;
  }
  AppendFormatted(buffer, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", NodeRead16(node, 6),
                  NodeRead16(node, 8), NodeRead16(node, 4), serial.Text);
  ReleaseNodeText(serial.Copy);
}

void FormatUnit(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Unit(0x%x)", NodeBytes(node)[4]);
}

void FormatUsbClass(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT16 vendor = NodeRead16(node, 4);
  const UINT16 product = NodeRead16(node, 6);
  const UINT8 deviceClass = NodeBytes(node)[8];
  const UINT8 subClass = NodeBytes(node)[9];
  const UINT8 protocol = NodeBytes(node)[10];
  for (const UsbClassName& name : UsbClassNames) {
    if (name.DeviceClass == deviceClass) {
      AppendFormatted(buffer, u"%s(0x%x,0x%x,0x%x,0x%x)", name.Name, vendor, product, subClass,
                      protocol);
      return;
    }
  }
  if (deviceClass == UsbApplicationClass && subClass >= 1 && subClass <= 3) {
    AppendFormatted(buffer, UsbApplicationFormats[subClass - 1], vendor, product, protocol);
    return;
  }
  AppendFormatted(buffer, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", vendor, product, deviceClass,
                  subClass, protocol);
}

void FormatSata(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Sata(0x%x,0x%x,0x%x)", NodeRead16(node, 4), NodeRead16(node, 6),
                  NodeRead16(node, 8));
}

void FormatI2O(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"I2O(0x%x)", NodeRead32(node, 4));
}

void FormatInfiniband(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const EFI_GUID portGid = NodeGuid(node, 8);
  AppendFormatted(buffer, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", NodeRead32(node, 4), &portGid,
                  NodeRead64(node, 24), NodeRead64(node, 32), NodeRead64(node, 40));
}
