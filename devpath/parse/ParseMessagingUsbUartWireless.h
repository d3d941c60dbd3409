// The parse routines of the messaging nodes (type 3) for the serial line, USB
// devices and wireless links.
//
// Each ReadX routine is the NodeReadRoutine the walker calls for the name X
// (NodeParserTable.h, which also declares ParseX, the same routine on a
// zero-ended argument text). No routine rejects malformed arguments: a
// missing argument reads as empty text, a number without digits as 0, and a
// GUID, byte-string or address that does not parse leaves its field zero.
// In strict mode the reads report each of them instead.
#pragma once

#include "devpath/parse/NodeArguments.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Where a USB class node's class and subclass come from: the next argument
// when the FromText field is nonzero, otherwise the fixed value.
struct UsbClassTemplate {
  UINT8 ClassFromText;
  UINT8 FixedClass;
  UINT8 SubClassFromText;
  UINT8 FixedSubClass;
};

bool ReadUsbClassNode(NodeArguments& in, const UsbClassTemplate& classTemplate);

bool ReadUart(NodeArguments& in);
bool ReadUsbClass(NodeArguments& in);
bool ReadUsbAudio(NodeArguments& in);
bool ReadUsbCDCControl(NodeArguments& in);
bool ReadUsbHID(NodeArguments& in);
bool ReadUsbImage(NodeArguments& in);
bool ReadUsbPrinter(NodeArguments& in);
bool ReadUsbMassStorage(NodeArguments& in);
bool ReadUsbHub(NodeArguments& in);
bool ReadUsbCDCData(NodeArguments& in);
bool ReadUsbSmartCard(NodeArguments& in);
bool ReadUsbVideo(NodeArguments& in);
bool ReadUsbDiagnostic(NodeArguments& in);
bool ReadUsbWireless(NodeArguments& in);
bool ReadUsbDeviceFirmwareUpdate(NodeArguments& in);
bool ReadUsbIrdaBridge(NodeArguments& in);
bool ReadUsbTestAndMeasurement(NodeArguments& in);
bool ReadUsbWwid(NodeArguments& in);
bool ReadUnit(NodeArguments& in);
bool ReadBluetooth(NodeArguments& in);
bool ReadWiFi(NodeArguments& in);
bool ReadBluetoothLE(NodeArguments& in);
