// The parse routine of every node name in NodeParserTable, and the shared
// routines several names build on. Each routine takes the writable argument
// text of one node and returns a new pool node, or null when the node cannot
// be built. No routine rejects malformed arguments: a missing argument reads
// as empty text, a number without digits as 0, and a GUID, byte-string or
// address that does not parse leaves its field zero.
#pragma once

#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Generic, hardware and ACPI nodes.

// A node of the given type whose subtype is the first argument and whose data
// is the second argument's hexadecimal digit pairs (an odd last digit is
// dropped; a non-digit leaves all data zero).
EFI_DEVICE_PATH_PROTOCOL* ParseRawNode(UINT8 type, CHAR16* text);
// A vendor node: GUID, then hexadecimal data of (digits + 1) / 2 bytes.
EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(CHAR16* text, UINT8 type, UINT8 subType);
// The 32-bit packed EISA ID of a text such as PNP0A03.
UINT32 PackEisaId(const CHAR16* text);
// An ACPI node with HID PNP followed by productNumber, UID from the text.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiWellKnown(CHAR16* text, UINT16 productNumber);

EFI_DEVICE_PATH_PROTOCOL* ParsePath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseHardwarePath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMsg(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMediaPath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBbsPath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePci(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePcCard(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMapped(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenHw(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseCtrl(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBMC(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePciRoot(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePcieRoot(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFloppy(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseKeyboard(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSerial(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseParallelPort(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiEx(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExp(CHAR16* text);
// Grows its node by 4 bytes per value; frees it and returns null when a
// growth fails or the node would pass 65,535 bytes.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdr(CHAR16* text);

// Messaging nodes: storage, bus and terminal.

// The 16-bit SAS DeviceTopology from its four argument texts.
UINT16 ParseSasTopology(const CHAR16* deviceType, const CHAR16* location, const CHAR16* connection,
                        const CHAR16* driveBay);

EFI_DEVICE_PATH_PROTOCOL* ParseAta(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseScsi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFibre(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFibreEx(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseI1394(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUSB(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseI2O(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseInfiniband(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenMsg(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenPcAnsi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100Plus(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenUtf8(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrl(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSAS(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSasEx(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseNVMe(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUFS(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseeMMC(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseDebugPort(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSata(CHAR16* text);

// Messaging nodes: network.

// 17 for "UDP", 6 for "TCP", otherwise the argument's number.
UINT64 ParseIpProtocol(const CHAR16* text);

EFI_DEVICE_PATH_PROTOCOL* ParseMAC(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseIPv4(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseIPv6(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseiSCSI(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVlan(CHAR16* text);
// Null also for an empty argument text, which names no server address.
EFI_DEVICE_PATH_PROTOCOL* ParseDns(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUri(CHAR16* text);

// Messaging nodes: USB, UART and wireless.

// Where a USB class node's class and subclass come from: the next argument
// when the FromText field is nonzero, otherwise the fixed value.
struct UsbClassTemplate {
  UINT8 ClassFromText;
  UINT8 FixedClass;
  UINT8 SubClassFromText;
  UINT8 FixedSubClass;
};

EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(CHAR16* text, const UsbClassTemplate& classTemplate);

EFI_DEVICE_PATH_PROTOCOL* ParseUart(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClass(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbAudio(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCDCControl(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHID(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbImage(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbPrinter(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbMassStorage(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHub(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCDCData(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbSmartCard(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbVideo(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDiagnostic(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWireless(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDeviceFirmwareUpdate(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbIrdaBridge(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbTestAndMeasurement(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWwid(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUnit(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBluetooth(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseWiFi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothLE(CHAR16* text);

// Media and BBS nodes.

EFI_DEVICE_PATH_PROTOCOL* ParseHD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseCDROM(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenMedia(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMedia(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFv(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFvFile(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseOffset(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseRamDisk(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualDisk(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualCD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualDisk(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualCD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBBS(CHAR16* text);
