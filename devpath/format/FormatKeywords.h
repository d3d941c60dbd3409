// Every keyword the format routines print for a field value, in one place:
// a table per field of {keyword, value} rows, the shape the parser reads its
// keywords in, so that parser and formatter can come to share one table per
// field. A routine looks a value up with KeywordOf and asks for the room of
// LongestKeyword.
#pragma once

#include "uefi/DevicePathGuids.h"
#include "uefi/Uefi.h"

struct FormatKeyword {
  const CHAR16* Keyword;
  UINT64 Value;
};

// The keyword of value in table, or null when no row has it.
template <UINTN Count>
constexpr const CHAR16* KeywordOf(const FormatKeyword (&table)[Count], UINT64 value) {
  for (const FormatKeyword& row : table) {
    if (row.Value == value) {
      return row.Keyword;
    }
  }
  return nullptr;
}

// The same with a keyword for every value no row has.
template <UINTN Count>
constexpr const CHAR16* KeywordOr(const FormatKeyword (&table)[Count], UINT64 value,
                                  const CHAR16* otherwise) {
  const CHAR16* keyword = KeywordOf(table, value);
  return keyword != nullptr ? keyword : otherwise;
}

constexpr UINT64 KeywordLength(const CHAR16* keyword) {
  UINT64 length = 0;
  while (keyword[length] != 0) {
    ++length;
  }
  return length;
}

// The characters of the table's longest keyword.
template <UINTN Count>
constexpr UINT64 LongestKeyword(const FormatKeyword (&table)[Count]) {
  UINT64 longest = 0;
  for (const FormatKeyword& row : table) {
    if (KeywordLength(row.Keyword) > longest) {
      longest = KeywordLength(row.Keyword);
    }
  }
  return longest;
}

// ACPI: the short names of PNP HIDs, by the HID's product number.
constexpr FormatKeyword AcpiShortNameKeywords[] = {
    {u"PciRoot", 0x0A03},  {u"PcieRoot", 0x0A08}, {u"Floppy", 0x0604},
    {u"Keyboard", 0x0301}, {u"Serial", 0x0501},   {u"ParallelPort", 0x0401},
};
// The packed EISA letters "PNP" of a HID's low half.
inline constexpr UINT32 PnpEisaLetters = 0x41D0;

// Vendor nodes: the word after "Ven" by node type.
constexpr FormatKeyword VendorTypeKeywords[] = {
    {u"Hw", HARDWARE_DEVICE_PATH}, {u"Msg", MESSAGING_DEVICE_PATH}, {u"Media", MEDIA_DEVICE_PATH}};
inline constexpr const CHAR16* VendorTypeOther = u"?";

// UART flow control: the low two bits of the map.
constexpr FormatKeyword FlowControlKeywords[] = {{u"None", 0}, {u"Hardware", 1}, {u"XonXoff", 2}};

// Ata: the channel and the drive.
constexpr FormatKeyword AtaChannelKeywords[] = {{u"Primary", 0}, {u"Secondary", 1}};
constexpr FormatKeyword AtaDriveKeywords[] = {{u"Master", 0}, {u"Slave", 1}};

// UsbClass: the named device classes, and the application-specific class
// (254) by subclass.
constexpr FormatKeyword UsbClassKeywords[] = {
    {u"UsbAudio", 1},      {u"UsbCDCControl", 2},  {u"UsbHID", 3},          {u"UsbImage", 6},
    {u"UsbPrinter", 7},    {u"UsbMassStorage", 8}, {u"UsbHub", 9},          {u"UsbCDCData", 10},
    {u"UsbSmartCard", 11}, {u"UsbVideo", 14},      {u"UsbDiagnostic", 220}, {u"UsbWireless", 224},
};
inline constexpr UINT8 UsbApplicationClass = 254;
constexpr FormatKeyword UsbApplicationKeywords[] = {
    {u"UsbDeviceFirmwareUpdate", 1}, {u"UsbIrdaBridge", 2}, {u"UsbTestAndMeasurement", 3}};

// SAS and SasEx device topology: the words of the device kind, the
// enclosure and the connection, and the text of no topology.
constexpr FormatKeyword SasDeviceKeywords[] = {{u"SAS", 0}, {u"SATA", 1}};
constexpr FormatKeyword SasEnclosureKeywords[] = {{u"Internal", 0}, {u"External", 1}};
constexpr FormatKeyword SasConnectionKeywords[] = {{u"Direct", 0}, {u"Expanded", 1}};

// IPv4 and IPv6: the protocol (any other prints as a number), the IPv4
// address kind, and the IPv6 address origin (any other value prints the
// last).
constexpr FormatKeyword IpProtocolKeywords[] = {{u"UDP", 17}, {u"TCP", 6}};
constexpr FormatKeyword Ipv4OriginKeywords[] = {{u"DHCP", 0}, {u"Static", 1}};
constexpr FormatKeyword Ipv6OriginKeywords[] = {
    {u"Static", 0}, {u"StatelessAutoConfigure", 1}, {u"StatefulAutoConfigure", 2}};

// Uart: parity and stop bits; any other value prints UartOtherKeyword.
constexpr FormatKeyword UartParityKeywords[] = {{u"D", 0}, {u"N", 1}, {u"E", 2},
                                                {u"O", 3}, {u"M", 4}, {u"S", 5}};
constexpr FormatKeyword UartStopBitKeywords[] = {{u"D", 0}, {u"1", 1}, {u"1.5", 2}, {u"2", 3}};
inline constexpr const CHAR16* UartOtherKeyword = u"x";
// A baud rate or data-bit count of 0.
inline constexpr const CHAR16* UartDefaultKeyword = u"DEFAULT";

// iSCSI: header and data digest, authentication, network protocol.
constexpr FormatKeyword IscsiDigestKeywords[] = {{u"None", 0}, {u"CRC32C", 1}};
constexpr FormatKeyword IscsiAuthenticationKeywords[] = {
    {u"CHAP_BI", 0}, {u"CHAP_UNI", 1}, {u"None", 2}};
constexpr FormatKeyword IscsiProtocolKeywords[] = {{u"TCP", 0}};
inline constexpr const CHAR16* IscsiProtocolOther = u"reserved";

// HD: the signature types with a text of their own.
constexpr FormatKeyword HdSignatureKeywords[] = {{u"MBR", 1}, {u"GPT", 2}};

// BBS: device types 1 to 6.
constexpr FormatKeyword BbsDeviceKeywords[] = {{u"Floppy", 1}, {u"HD", 2},  {u"CDROM", 3},
                                               {u"PCMCIA", 4}, {u"USB", 5}, {u"Network", 6}};

// Vendor-GUID and disk-type names: a GUID and the text it prints.
struct FormatGuidKeyword {
  const CHAR16* Keyword;
  EFI_GUID Guid;
};

// RamDisk: the named disk types.
constexpr FormatGuidKeyword RamDiskKeywords[] = {
    {u"VirtualDisk", VirtualDiskGuid},
    {u"VirtualCD", VirtualCdGuid},
    {u"PersistentVirtualDisk", PersistentVirtualDiskGuid},
    {u"PersistentVirtualCD", PersistentVirtualCdGuid},
};

// Messaging vendor nodes with a fixed text of their own (with shortcuts).
constexpr FormatGuidKeyword VendorFixedKeywords[] = {
    {u"VenPcAnsi", PcAnsiGuid}, {u"VenVt100", Vt100Guid},      {u"VenVt100Plus", Vt100PlusGuid},
    {u"VenUtf8", VtUtf8Guid},   {u"DebugPort", DebugPortGuid},
};

template <UINTN Count>
constexpr UINT64 LongestKeyword(const FormatGuidKeyword (&table)[Count]) {
  UINT64 longest = 0;
  for (const FormatGuidKeyword& row : table) {
    if (KeywordLength(row.Keyword) > longest) {
      longest = KeywordLength(row.Keyword);
    }
  }
  return longest;
}
