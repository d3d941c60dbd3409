#include "devpath/parse/NodeParserTable.h"

#include "devpath/parse/ParseGenericHardwareAcpi.h"
#include "devpath/parse/ParseMediaBbs.h"
#include "devpath/parse/ParseMessagingNetwork.h"
#include "devpath/parse/ParseMessagingStorage.h"
#include "devpath/parse/ParseMessagingUsbUartWireless.h"
#include "uefi/DevicePathNodes.h"

// Each ParseX is ReadX on its zero-ended argument text.
#define QEV_PARSE_FROM_TEXT(name)                                                                  \
  EFI_DEVICE_PATH_PROTOCOL* Parse##name(CHAR16* text) {                                            \
    return ReadArgumentText(text, Read##name);                                                     \
  }
QEV_PARSE_FROM_TEXT(Path)
QEV_PARSE_FROM_TEXT(HardwarePath)
QEV_PARSE_FROM_TEXT(Pci)
QEV_PARSE_FROM_TEXT(PcCard)
QEV_PARSE_FROM_TEXT(MemoryMapped)
QEV_PARSE_FROM_TEXT(VenHw)
QEV_PARSE_FROM_TEXT(Ctrl)
QEV_PARSE_FROM_TEXT(BMC)
QEV_PARSE_FROM_TEXT(AcpiPath)
QEV_PARSE_FROM_TEXT(Acpi)
QEV_PARSE_FROM_TEXT(PciRoot)
QEV_PARSE_FROM_TEXT(PcieRoot)
QEV_PARSE_FROM_TEXT(Floppy)
QEV_PARSE_FROM_TEXT(Keyboard)
QEV_PARSE_FROM_TEXT(Serial)
QEV_PARSE_FROM_TEXT(ParallelPort)
QEV_PARSE_FROM_TEXT(AcpiEx)
QEV_PARSE_FROM_TEXT(AcpiExp)
QEV_PARSE_FROM_TEXT(AcpiAdr)
QEV_PARSE_FROM_TEXT(Msg)
QEV_PARSE_FROM_TEXT(Ata)
QEV_PARSE_FROM_TEXT(Scsi)
QEV_PARSE_FROM_TEXT(Fibre)
QEV_PARSE_FROM_TEXT(FibreEx)
QEV_PARSE_FROM_TEXT(I1394)
QEV_PARSE_FROM_TEXT(USB)
QEV_PARSE_FROM_TEXT(I2O)
QEV_PARSE_FROM_TEXT(Infiniband)
QEV_PARSE_FROM_TEXT(VenMsg)
QEV_PARSE_FROM_TEXT(VenPcAnsi)
QEV_PARSE_FROM_TEXT(VenVt100)
QEV_PARSE_FROM_TEXT(VenVt100Plus)
QEV_PARSE_FROM_TEXT(VenUtf8)
QEV_PARSE_FROM_TEXT(UartFlowCtrl)
QEV_PARSE_FROM_TEXT(SAS)
QEV_PARSE_FROM_TEXT(SasEx)
QEV_PARSE_FROM_TEXT(NVMe)
QEV_PARSE_FROM_TEXT(UFS)
QEV_PARSE_FROM_TEXT(SD)
QEV_PARSE_FROM_TEXT(eMMC)
QEV_PARSE_FROM_TEXT(DebugPort)
QEV_PARSE_FROM_TEXT(MAC)
QEV_PARSE_FROM_TEXT(IPv4)
QEV_PARSE_FROM_TEXT(IPv6)
QEV_PARSE_FROM_TEXT(Uart)
QEV_PARSE_FROM_TEXT(UsbClass)
QEV_PARSE_FROM_TEXT(UsbAudio)
QEV_PARSE_FROM_TEXT(UsbCDCControl)
QEV_PARSE_FROM_TEXT(UsbHID)
QEV_PARSE_FROM_TEXT(UsbImage)
QEV_PARSE_FROM_TEXT(UsbPrinter)
QEV_PARSE_FROM_TEXT(UsbMassStorage)
QEV_PARSE_FROM_TEXT(UsbHub)
QEV_PARSE_FROM_TEXT(UsbCDCData)
QEV_PARSE_FROM_TEXT(UsbSmartCard)
QEV_PARSE_FROM_TEXT(UsbVideo)
QEV_PARSE_FROM_TEXT(UsbDiagnostic)
QEV_PARSE_FROM_TEXT(UsbWireless)
QEV_PARSE_FROM_TEXT(UsbDeviceFirmwareUpdate)
QEV_PARSE_FROM_TEXT(UsbIrdaBridge)
QEV_PARSE_FROM_TEXT(UsbTestAndMeasurement)
QEV_PARSE_FROM_TEXT(UsbWwid)
QEV_PARSE_FROM_TEXT(Unit)
QEV_PARSE_FROM_TEXT(iSCSI)
QEV_PARSE_FROM_TEXT(Vlan)
QEV_PARSE_FROM_TEXT(Dns)
QEV_PARSE_FROM_TEXT(Uri)
QEV_PARSE_FROM_TEXT(Bluetooth)
QEV_PARSE_FROM_TEXT(WiFi)
QEV_PARSE_FROM_TEXT(BluetoothLE)
QEV_PARSE_FROM_TEXT(MediaPath)
QEV_PARSE_FROM_TEXT(HD)
QEV_PARSE_FROM_TEXT(CDROM)
QEV_PARSE_FROM_TEXT(VenMedia)
QEV_PARSE_FROM_TEXT(Media)
QEV_PARSE_FROM_TEXT(Fv)
QEV_PARSE_FROM_TEXT(FvFile)
QEV_PARSE_FROM_TEXT(Offset)
QEV_PARSE_FROM_TEXT(RamDisk)
QEV_PARSE_FROM_TEXT(VirtualDisk)
QEV_PARSE_FROM_TEXT(VirtualCD)
QEV_PARSE_FROM_TEXT(PersistentVirtualDisk)
QEV_PARSE_FROM_TEXT(PersistentVirtualCD)
QEV_PARSE_FROM_TEXT(BbsPath)
QEV_PARSE_FROM_TEXT(BBS)
QEV_PARSE_FROM_TEXT(Sata)
#undef QEV_PARSE_FROM_TEXT

constexpr NodeParserEntry NodeParserTable[] = {
    {u"Path", ReadPath, NodeKindAny, NodeKindAny},
    {u"HardwarePath", ReadHardwarePath, HARDWARE_DEVICE_PATH, NodeKindAny},
    {u"Pci", ReadPci, PciNode::Type, PciNode::SubType},
    {u"PcCard", ReadPcCard, PcCardNode::Type, PcCardNode::SubType},
    {u"MemoryMapped", ReadMemoryMapped, MemoryMappedNode::Type, MemoryMappedNode::SubType},
    {u"VenHw", ReadVenHw, VenHwNode::Type, VenHwNode::SubType},
    {u"Ctrl", ReadCtrl, CtrlNode::Type, CtrlNode::SubType},
    {u"BMC", ReadBMC, BMCNode::Type, BMCNode::SubType},
    {u"AcpiPath", ReadAcpiPath, ACPI_DEVICE_PATH, NodeKindAny},
    {u"Acpi", ReadAcpi, AcpiNode::Type, AcpiNode::SubType},
    {u"PciRoot", ReadPciRoot, AcpiNode::Type, AcpiNode::SubType},
    {u"PcieRoot", ReadPcieRoot, AcpiNode::Type, AcpiNode::SubType},
    {u"Floppy", ReadFloppy, AcpiNode::Type, AcpiNode::SubType},
    {u"Keyboard", ReadKeyboard, AcpiNode::Type, AcpiNode::SubType},
    {u"Serial", ReadSerial, AcpiNode::Type, AcpiNode::SubType},
    {u"ParallelPort", ReadParallelPort, AcpiNode::Type, AcpiNode::SubType},
    {u"AcpiEx", ReadAcpiEx, AcpiExNode::Type, AcpiExNode::SubType},
    {u"AcpiExp", ReadAcpiExp, AcpiExNode::Type, AcpiExNode::SubType},
    {u"AcpiAdr", ReadAcpiAdr, AcpiAdrNode::Type, AcpiAdrNode::SubType},
    {u"Msg", ReadMsg, MESSAGING_DEVICE_PATH, NodeKindAny},
    {u"Ata", ReadAta, AtaNode::Type, AtaNode::SubType},
    {u"Scsi", ReadScsi, ScsiNode::Type, ScsiNode::SubType},
    {u"Fibre", ReadFibre, FibreNode::Type, FibreNode::SubType},
    {u"FibreEx", ReadFibreEx, FibreExNode::Type, FibreExNode::SubType},
    {u"I1394", ReadI1394, I1394Node::Type, I1394Node::SubType},
    {u"USB", ReadUSB, USBNode::Type, USBNode::SubType},
    {u"I2O", ReadI2O, I2ONode::Type, I2ONode::SubType},
    {u"Infiniband", ReadInfiniband, InfinibandNode::Type, InfinibandNode::SubType},
    {u"VenMsg", ReadVenMsg, VenMsgNode::Type, VenMsgNode::SubType},
    {u"VenPcAnsi", ReadVenPcAnsi, VenMsgNode::Type, VenMsgNode::SubType},
    {u"VenVt100", ReadVenVt100, VenMsgNode::Type, VenMsgNode::SubType},
    {u"VenVt100Plus", ReadVenVt100Plus, VenMsgNode::Type, VenMsgNode::SubType},
    {u"VenUtf8", ReadVenUtf8, VenMsgNode::Type, VenMsgNode::SubType},
    {u"UartFlowCtrl", ReadUartFlowCtrl, VenMsgNode::Type, VenMsgNode::SubType},
    {u"SAS", ReadSAS, VenMsgNode::Type, VenMsgNode::SubType},
    {u"SasEx", ReadSasEx, SasExNode::Type, SasExNode::SubType},
    {u"NVMe", ReadNVMe, NVMeNode::Type, NVMeNode::SubType},
    {u"UFS", ReadUFS, UFSNode::Type, UFSNode::SubType},
    {u"SD", ReadSD, SDNode::Type, SDNode::SubType},
    {u"eMMC", ReadeMMC, eMMCNode::Type, eMMCNode::SubType},
    {u"DebugPort", ReadDebugPort, VenMsgNode::Type, VenMsgNode::SubType},
    {u"MAC", ReadMAC, MACNode::Type, MACNode::SubType},
    {u"IPv4", ReadIPv4, IPv4Node::Type, IPv4Node::SubType},
    {u"IPv6", ReadIPv6, IPv6Node::Type, IPv6Node::SubType},
    {u"Uart", ReadUart, UartNode::Type, UartNode::SubType},
    {u"UsbClass", ReadUsbClass, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbAudio", ReadUsbAudio, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbCDCControl", ReadUsbCDCControl, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbHID", ReadUsbHID, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbImage", ReadUsbImage, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbPrinter", ReadUsbPrinter, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbMassStorage", ReadUsbMassStorage, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbHub", ReadUsbHub, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbCDCData", ReadUsbCDCData, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbSmartCard", ReadUsbSmartCard, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbVideo", ReadUsbVideo, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbDiagnostic", ReadUsbDiagnostic, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbWireless", ReadUsbWireless, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbDeviceFirmwareUpdate", ReadUsbDeviceFirmwareUpdate, UsbClassNode::Type,
     UsbClassNode::SubType},
    {u"UsbIrdaBridge", ReadUsbIrdaBridge, UsbClassNode::Type, UsbClassNode::SubType},
    {u"UsbTestAndMeasurement", ReadUsbTestAndMeasurement, UsbClassNode::Type,
     UsbClassNode::SubType},
    {u"UsbWwid", ReadUsbWwid, UsbWwidNode::Type, UsbWwidNode::SubType},
    {u"Unit", ReadUnit, UnitNode::Type, UnitNode::SubType},
    {u"iSCSI", ReadiSCSI, iSCSINode::Type, iSCSINode::SubType},
    {u"Vlan", ReadVlan, VlanNode::Type, VlanNode::SubType},
    {u"Dns", ReadDns, DnsNode::Type, DnsNode::SubType, NodeParserNeedsArguments},
    {u"Uri", ReadUri, UriNode::Type, UriNode::SubType},
    {u"Bluetooth", ReadBluetooth, BluetoothNode::Type, BluetoothNode::SubType},
    {u"Wi-Fi", ReadWiFi, WiFiNode::Type, WiFiNode::SubType},
    {u"BluetoothLE", ReadBluetoothLE, BluetoothLENode::Type, BluetoothLENode::SubType},
    {u"MediaPath", ReadMediaPath, MEDIA_DEVICE_PATH, NodeKindAny},
    {u"HD", ReadHD, HDNode::Type, HDNode::SubType},
    {u"CDROM", ReadCDROM, CDROMNode::Type, CDROMNode::SubType},
    {u"VenMedia", ReadVenMedia, VenMediaNode::Type, VenMediaNode::SubType},
    {u"Media", ReadMedia, MediaNode::Type, MediaNode::SubType},
    {u"Fv", ReadFv, FvNode::Type, FvNode::SubType},
    {u"FvFile", ReadFvFile, FvFileNode::Type, FvFileNode::SubType},
    {u"Offset", ReadOffset, OffsetNode::Type, OffsetNode::SubType},
    {u"RamDisk", ReadRamDisk, RamDiskNode::Type, RamDiskNode::SubType},
    {u"VirtualDisk", ReadVirtualDisk, RamDiskNode::Type, RamDiskNode::SubType},
    {u"VirtualCD", ReadVirtualCD, RamDiskNode::Type, RamDiskNode::SubType},
    {u"PersistentVirtualDisk", ReadPersistentVirtualDisk, RamDiskNode::Type, RamDiskNode::SubType},
    {u"PersistentVirtualCD", ReadPersistentVirtualCD, RamDiskNode::Type, RamDiskNode::SubType},
    {u"BbsPath", ReadBbsPath, BBS_DEVICE_PATH, NodeKindAny},
    {u"BBS", ReadBBS, BBSNode::Type, BBSNode::SubType},
    {u"Sata", ReadSata, SataNode::Type, SataNode::SubType},
    {nullptr, nullptr, 0, 0},
};

constexpr UINTN NodeParserTableEntries = sizeof NodeParserTable / sizeof NodeParserTable[0] - 1;

namespace {

// Open-addressing index of the table's names: a name's slot is its hash, or
// the first free slot after it. Built at compile time from the table, so a
// lookup hashes the name (its length and its first, middle and last characters) and
// compares it with one entry, at most two.
constexpr UINTN NameSlotCount = 256;
constexpr UINT8 FreeNameSlot = 0xFF;
static_assert(NodeParserTableEntries < FreeNameSlot && NodeParserTableEntries * 2 < NameSlotCount);

constexpr UINTN NameSlot(const CHAR16* name, UINTN length) {
  if (length == 0) {
    return 0;
  }
  const UINT32 hash = static_cast<UINT32>(length) * 41 + static_cast<UINT32>(name[0]) * 53 +
                      static_cast<UINT32>(name[length - 1]) * 11 +
                      static_cast<UINT32>(name[length / 2]);
  return hash & (NameSlotCount - 1);
}

constexpr UINTN NextNameSlot(UINTN slot) {
  return (slot + 1) & (NameSlotCount - 1);
}

constexpr UINTN EntryNameLength(const CHAR16* name) {
  UINTN length = 0;
  while (name[length] != 0) {
    ++length;
  }
  return length;
}

struct NodeNameIndex {
  UINT8 Entry[NameSlotCount];
  // The most slots a name of the table lies past its hash.
  UINTN LongestProbe;
};

// Entries go in in table order, so of two equal names the earlier is found.
constexpr NodeNameIndex BuildNodeNameIndex() {
  NodeNameIndex index{};
  for (UINT8& entry : index.Entry) {
    entry = FreeNameSlot;
  }
  for (UINTN i = 0; i < NodeParserTableEntries; ++i) {
    const CHAR16* name = NodeParserTable[i].Name;
    UINTN slot = NameSlot(name, EntryNameLength(name));
    UINTN probe = 0;
    while (index.Entry[slot] != FreeNameSlot) {
      slot = NextNameSlot(slot);
      ++probe;
    }
    index.Entry[slot] = static_cast<UINT8>(i);
    index.LongestProbe = probe > index.LongestProbe ? probe : index.LongestProbe;
  }
  return index;
}

constexpr NodeNameIndex NodeNames = BuildNodeNameIndex();
static_assert(NodeNames.LongestProbe <= 1, "the name hash spreads the table's names badly");

bool NameIs(const CHAR16* entryName, const CHAR16* name, UINTN length) {
  for (UINTN i = 0; i < length; ++i) {
    if (entryName[i] != name[i]) {
      return false;
    }
  }
  return entryName[length] == 0;
}

} // namespace

const NodeParserEntry* FindNodeParser(const CHAR16* name, UINTN length) {
  for (UINTN slot = NameSlot(name, length);; slot = NextNameSlot(slot)) {
    const UINT8 entry = NodeNames.Entry[slot];
    if (entry == FreeNameSlot) {
      return nullptr;
    }
    if (NameIs(NodeParserTable[entry].Name, name, length)) {
      return &NodeParserTable[entry];
    }
  }
}
