// The table of node names: every name the text form knows, with the routine
// that builds its node from the text of its arguments.
#pragma once

#include "devpath/parse/NodeArguments.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// A name with the routine that reads its arguments and builds its node
// (the ParseX of each name runs it on a zero-ended text), the node kind it
// builds (NodeKindAny where the text gives the type or subtype), and what
// the walker must know of it.
struct NodeParserEntry {
  const CHAR16* Name;
  NodeReadRoutine Read;
  UINT8 Type;
  UINT8 SubType;
  UINT8 Flags = 0;
};

// The type or subtype of a row that takes it from its arguments.
inline constexpr UINT8 NodeKindAny = 0xFF;
// Flags: an empty argument list builds no node, as it names nothing the
// node must hold (Dns() names no server address).
inline constexpr UINT8 NodeParserNeedsArguments = 0x01;

// Every node name of the text form, one line each in table order: the name,
// the X of its ReadX routine (declared by family in Parse*.h), the node kind
// it builds and its flags. Each line makes both the name's row of
// NodeParserTable and its ParseX (NodeParserTable.cpp), so neither is written
// by hand.
#define QEV_NODE_PARSERS(QEV_NODE_PARSER)                                                          \
  QEV_NODE_PARSER(u"Path", Path, NodeKindAny, NodeKindAny, 0)                                      \
  QEV_NODE_PARSER(u"HardwarePath", HardwarePath, HARDWARE_DEVICE_PATH, NodeKindAny, 0)             \
  QEV_NODE_PARSER(u"Pci", Pci, PciNode::Type, PciNode::SubType, 0)                                 \
  QEV_NODE_PARSER(u"PcCard", PcCard, PcCardNode::Type, PcCardNode::SubType, 0)                     \
  QEV_NODE_PARSER(u"MemoryMapped", MemoryMapped, MemoryMappedNode::Type,                           \
                  MemoryMappedNode::SubType, 0)                                                    \
  QEV_NODE_PARSER(u"VenHw", VenHw, VenHwNode::Type, VenHwNode::SubType, 0)                         \
  QEV_NODE_PARSER(u"Ctrl", Ctrl, CtrlNode::Type, CtrlNode::SubType, 0)                             \
  QEV_NODE_PARSER(u"BMC", BMC, BMCNode::Type, BMCNode::SubType, 0)                                 \
  QEV_NODE_PARSER(u"AcpiPath", AcpiPath, ACPI_DEVICE_PATH, NodeKindAny, 0)                         \
  QEV_NODE_PARSER(u"Acpi", Acpi, AcpiNode::Type, AcpiNode::SubType, 0)                             \
  QEV_NODE_PARSER(u"PciRoot", PciRoot, AcpiNode::Type, AcpiNode::SubType, 0)                       \
  QEV_NODE_PARSER(u"PcieRoot", PcieRoot, AcpiNode::Type, AcpiNode::SubType, 0)                     \
  QEV_NODE_PARSER(u"Floppy", Floppy, AcpiNode::Type, AcpiNode::SubType, 0)                         \
  QEV_NODE_PARSER(u"Keyboard", Keyboard, AcpiNode::Type, AcpiNode::SubType, 0)                     \
  QEV_NODE_PARSER(u"Serial", Serial, AcpiNode::Type, AcpiNode::SubType, 0)                         \
  QEV_NODE_PARSER(u"ParallelPort", ParallelPort, AcpiNode::Type, AcpiNode::SubType, 0)             \
  QEV_NODE_PARSER(u"AcpiEx", AcpiEx, AcpiExNode::Type, AcpiExNode::SubType, 0)                     \
  QEV_NODE_PARSER(u"AcpiExp", AcpiExp, AcpiExNode::Type, AcpiExNode::SubType, 0)                   \
  QEV_NODE_PARSER(u"AcpiAdr", AcpiAdr, AcpiAdrNode::Type, AcpiAdrNode::SubType, 0)                 \
  QEV_NODE_PARSER(u"Msg", Msg, MESSAGING_DEVICE_PATH, NodeKindAny, 0)                              \
  QEV_NODE_PARSER(u"Ata", Ata, AtaNode::Type, AtaNode::SubType, 0)                                 \
  QEV_NODE_PARSER(u"Scsi", Scsi, ScsiNode::Type, ScsiNode::SubType, 0)                             \
  QEV_NODE_PARSER(u"Fibre", Fibre, FibreNode::Type, FibreNode::SubType, 0)                         \
  QEV_NODE_PARSER(u"FibreEx", FibreEx, FibreExNode::Type, FibreExNode::SubType, 0)                 \
  QEV_NODE_PARSER(u"I1394", I1394, I1394Node::Type, I1394Node::SubType, 0)                         \
  QEV_NODE_PARSER(u"USB", USB, USBNode::Type, USBNode::SubType, 0)                                 \
  QEV_NODE_PARSER(u"I2O", I2O, I2ONode::Type, I2ONode::SubType, 0)                                 \
  QEV_NODE_PARSER(u"Infiniband", Infiniband, InfinibandNode::Type, InfinibandNode::SubType, 0)     \
  QEV_NODE_PARSER(u"VenMsg", VenMsg, VenMsgNode::Type, VenMsgNode::SubType, 0)                     \
  QEV_NODE_PARSER(u"VenPcAnsi", VenPcAnsi, VenMsgNode::Type, VenMsgNode::SubType, 0)               \
  QEV_NODE_PARSER(u"VenVt100", VenVt100, VenMsgNode::Type, VenMsgNode::SubType, 0)                 \
  QEV_NODE_PARSER(u"VenVt100Plus", VenVt100Plus, VenMsgNode::Type, VenMsgNode::SubType, 0)         \
  QEV_NODE_PARSER(u"VenUtf8", VenUtf8, VenMsgNode::Type, VenMsgNode::SubType, 0)                   \
  QEV_NODE_PARSER(u"UartFlowCtrl", UartFlowCtrl, VenMsgNode::Type, VenMsgNode::SubType, 0)         \
  QEV_NODE_PARSER(u"SAS", SAS, VenMsgNode::Type, VenMsgNode::SubType, 0)                           \
  QEV_NODE_PARSER(u"SasEx", SasEx, SasExNode::Type, SasExNode::SubType, 0)                         \
  QEV_NODE_PARSER(u"NVMe", NVMe, NVMeNode::Type, NVMeNode::SubType, 0)                             \
  QEV_NODE_PARSER(u"UFS", UFS, UFSNode::Type, UFSNode::SubType, 0)                                 \
  QEV_NODE_PARSER(u"SD", SD, SDNode::Type, SDNode::SubType, 0)                                     \
  QEV_NODE_PARSER(u"eMMC", eMMC, eMMCNode::Type, eMMCNode::SubType, 0)                             \
  QEV_NODE_PARSER(u"DebugPort", DebugPort, VenMsgNode::Type, VenMsgNode::SubType, 0)               \
  QEV_NODE_PARSER(u"MAC", MAC, MACNode::Type, MACNode::SubType, 0)                                 \
  QEV_NODE_PARSER(u"IPv4", IPv4, IPv4Node::Type, IPv4Node::SubType, 0)                             \
  QEV_NODE_PARSER(u"IPv6", IPv6, IPv6Node::Type, IPv6Node::SubType, 0)                             \
  QEV_NODE_PARSER(u"Uart", Uart, UartNode::Type, UartNode::SubType, 0)                             \
  QEV_NODE_PARSER(u"UsbClass", UsbClass, UsbClassNode::Type, UsbClassNode::SubType, 0)             \
  QEV_NODE_PARSER(u"UsbAudio", UsbAudio, UsbClassNode::Type, UsbClassNode::SubType, 0)             \
  QEV_NODE_PARSER(u"UsbCDCControl", UsbCDCControl, UsbClassNode::Type, UsbClassNode::SubType, 0)   \
  QEV_NODE_PARSER(u"UsbHID", UsbHID, UsbClassNode::Type, UsbClassNode::SubType, 0)                 \
  QEV_NODE_PARSER(u"UsbImage", UsbImage, UsbClassNode::Type, UsbClassNode::SubType, 0)             \
  QEV_NODE_PARSER(u"UsbPrinter", UsbPrinter, UsbClassNode::Type, UsbClassNode::SubType, 0)         \
  QEV_NODE_PARSER(u"UsbMassStorage", UsbMassStorage, UsbClassNode::Type, UsbClassNode::SubType, 0) \
  QEV_NODE_PARSER(u"UsbHub", UsbHub, UsbClassNode::Type, UsbClassNode::SubType, 0)                 \
  QEV_NODE_PARSER(u"UsbCDCData", UsbCDCData, UsbClassNode::Type, UsbClassNode::SubType, 0)         \
  QEV_NODE_PARSER(u"UsbSmartCard", UsbSmartCard, UsbClassNode::Type, UsbClassNode::SubType, 0)     \
  QEV_NODE_PARSER(u"UsbVideo", UsbVideo, UsbClassNode::Type, UsbClassNode::SubType, 0)             \
  QEV_NODE_PARSER(u"UsbDiagnostic", UsbDiagnostic, UsbClassNode::Type, UsbClassNode::SubType, 0)   \
  QEV_NODE_PARSER(u"UsbWireless", UsbWireless, UsbClassNode::Type, UsbClassNode::SubType, 0)       \
  QEV_NODE_PARSER(u"UsbDeviceFirmwareUpdate", UsbDeviceFirmwareUpdate, UsbClassNode::Type,         \
                  UsbClassNode::SubType, 0)                                                        \
  QEV_NODE_PARSER(u"UsbIrdaBridge", UsbIrdaBridge, UsbClassNode::Type, UsbClassNode::SubType, 0)   \
  QEV_NODE_PARSER(u"UsbTestAndMeasurement", UsbTestAndMeasurement, UsbClassNode::Type,             \
                  UsbClassNode::SubType, 0)                                                        \
  QEV_NODE_PARSER(u"UsbWwid", UsbWwid, UsbWwidNode::Type, UsbWwidNode::SubType, 0)                 \
  QEV_NODE_PARSER(u"Unit", Unit, UnitNode::Type, UnitNode::SubType, 0)                             \
  QEV_NODE_PARSER(u"iSCSI", iSCSI, iSCSINode::Type, iSCSINode::SubType, 0)                         \
  QEV_NODE_PARSER(u"Vlan", Vlan, VlanNode::Type, VlanNode::SubType, 0)                             \
  QEV_NODE_PARSER(u"Dns", Dns, DnsNode::Type, DnsNode::SubType, NodeParserNeedsArguments)          \
  QEV_NODE_PARSER(u"Uri", Uri, UriNode::Type, UriNode::SubType, 0)                                 \
  QEV_NODE_PARSER(u"Bluetooth", Bluetooth, BluetoothNode::Type, BluetoothNode::SubType, 0)         \
  QEV_NODE_PARSER(u"Wi-Fi", WiFi, WiFiNode::Type, WiFiNode::SubType, 0)                            \
  QEV_NODE_PARSER(u"BluetoothLE", BluetoothLE, BluetoothLENode::Type, BluetoothLENode::SubType, 0) \
  QEV_NODE_PARSER(u"MediaPath", MediaPath, MEDIA_DEVICE_PATH, NodeKindAny, 0)                      \
  QEV_NODE_PARSER(u"HD", HD, HDNode::Type, HDNode::SubType, 0)                                     \
  QEV_NODE_PARSER(u"CDROM", CDROM, CDROMNode::Type, CDROMNode::SubType, 0)                         \
  QEV_NODE_PARSER(u"VenMedia", VenMedia, VenMediaNode::Type, VenMediaNode::SubType, 0)             \
  QEV_NODE_PARSER(u"Media", Media, MediaNode::Type, MediaNode::SubType, 0)                         \
  QEV_NODE_PARSER(u"Fv", Fv, FvNode::Type, FvNode::SubType, 0)                                     \
  QEV_NODE_PARSER(u"FvFile", FvFile, FvFileNode::Type, FvFileNode::SubType, 0)                     \
  QEV_NODE_PARSER(u"Offset", Offset, OffsetNode::Type, OffsetNode::SubType, 0)                     \
  QEV_NODE_PARSER(u"RamDisk", RamDisk, RamDiskNode::Type, RamDiskNode::SubType, 0)                 \
  QEV_NODE_PARSER(u"VirtualDisk", VirtualDisk, RamDiskNode::Type, RamDiskNode::SubType, 0)         \
  QEV_NODE_PARSER(u"VirtualCD", VirtualCD, RamDiskNode::Type, RamDiskNode::SubType, 0)             \
  QEV_NODE_PARSER(u"PersistentVirtualDisk", PersistentVirtualDisk, RamDiskNode::Type,              \
                  RamDiskNode::SubType, 0)                                                         \
  QEV_NODE_PARSER(u"PersistentVirtualCD", PersistentVirtualCD, RamDiskNode::Type,                  \
                  RamDiskNode::SubType, 0)                                                         \
  QEV_NODE_PARSER(u"BbsPath", BbsPath, BBS_DEVICE_PATH, NodeKindAny, 0)                            \
  QEV_NODE_PARSER(u"BBS", BBS, BBSNode::Type, BBSNode::SubType, 0)                                 \
  QEV_NODE_PARSER(u"Sata", Sata, SataNode::Type, SataNode::SubType, 0)

// ParseX for every name X: ReadX on a zero-ended argument text, a new pool
// node or null.
#define QEV_DECLARE_PARSE_FROM_TEXT(name, routine, type, subType, flags)                           \
  EFI_DEVICE_PATH_PROTOCOL* Parse##routine(CHAR16* text);
QEV_NODE_PARSERS(QEV_DECLARE_PARSE_FROM_TEXT)
#undef QEV_DECLARE_PARSE_FROM_TEXT

// Every node name with its routine, ended by an entry whose name is null;
// NodeParserTableEntries rows before it. Names are matched exactly, case
// included.
extern const NodeParserEntry NodeParserTable[];
extern const UINTN NodeParserTableEntries;

// The entry whose name is the length characters at name, matched exactly
// (case included), or null when no entry has that name.
const NodeParserEntry* FindNodeParser(const CHAR16* name, UINTN length);
