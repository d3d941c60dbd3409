// The keywords of device-path text, once: each table pairs the words an
// argument may be with the field value each word stands for. The parse
// routines read them in both modes (the strict check names the words of a
// table when an argument is none of them) and the format routines print the
// word of a value from the same rows.
//
// A table lists every word that names a value, including the words the
// parser reaches only as "any other text" (FlowControl's None, Ipv4Origin's
// DHCP, ...): their value is the one any other text reads as, so listing them
// changes no node the parser builds. A row marked ParseOnly is a word the
// parser reads but the formatter never prints for its value (another row of
// the same value is the printed one).
#pragma once

#include "uefi/DevicePathGuids.h"
#include "uefi/DevicePathNodes.h"
#include "uefi/Uefi.h"

struct NodeKeyword {
  const CHAR16* Word;
  UINT64 Value;
  bool ParseOnly = false;
};

// A table of keywords with its size.
struct KeywordTable {
  const NodeKeyword* Words;
  UINTN Count;
};

template <UINTN Count>
constexpr KeywordTable Keywords(const NodeKeyword (&words)[Count]) {
  return {words, Count};
}

// The word of a Uart baud rate or data-bit count of 0, the firmware's
// default, and the parity or stop bits of a value no row has.
inline constexpr const CHAR16* UartDefaultWord = u"DEFAULT";
inline constexpr const CHAR16* UartOtherWord = u"x";

namespace node_keywords {

inline constexpr NodeKeyword AtaChannelWords[] = {{u"Primary", AtaNode::ChannelPrimary},
                                                  {u"Secondary", AtaNode::ChannelSecondary}};
inline constexpr NodeKeyword AtaDriveWords[] = {{u"Master", AtaNode::DriveMaster},
                                                {u"Slave", AtaNode::DriveSlave}};
inline constexpr NodeKeyword FlowControlWords[] = {
    {u"XonXoff", UartFlowCtrlNode::FlowControlXonXoff},
    {u"Hardware", UartFlowCtrlNode::FlowControlHardware},
    {u"None", UartFlowCtrlNode::FlowControlNone}};
// SAS device types: the value is the topology's SATA bit, for the two that
// name a topology.
inline constexpr NodeKeyword SasDeviceTypeWords[] = {
    {u"NoTopology", 0, true}, {u"SATA", SASNode::TopologySata}, {u"SAS", 0}};
inline constexpr NodeKeyword SasLocationWords[] = {{u"External", 1}, {u"Internal", 0}};
inline constexpr NodeKeyword SasConnectionWords[] = {{u"Expanded", 1}, {u"Direct", 0}};
inline constexpr NodeKeyword IpProtocolWords[] = {{u"UDP", IpProtocol::Udp},
                                                  {u"TCP", IpProtocol::Tcp}};
inline constexpr NodeKeyword Ipv4OriginWords[] = {{u"Static", IPv4Node::AddressStatic},
                                                  {u"DHCP", IPv4Node::AddressFromDhcp}};
inline constexpr NodeKeyword Ipv6OriginWords[] = {
    {u"Static", IPv6Node::OriginStatic},
    {u"StatelessAutoConfigure", IPv6Node::OriginStatelessAutoConfigure},
    {u"StatefulAutoConfigure", IPv6Node::OriginStatefulAutoConfigure}};
// A digest argument: 1 for CRC32C, which sets the digest's bit.
inline constexpr NodeKeyword IscsiDigestWords[] = {{u"None", 0}, {u"CRC32C", 1}};
inline constexpr NodeKeyword IscsiAuthenticationWords[] = {
    {u"None", iSCSINode::AuthenticationNone},
    {u"CHAP_UNI", iSCSINode::AuthenticationChapUni},
    {u"CHAP_BI", 0}};
// Any protocol but TCP prints as reserved.
inline constexpr NodeKeyword IscsiProtocolWords[] = {
    {u"TCP", iSCSINode::NetworkProtocolTcp}, {u"reserved", iSCSINode::NetworkProtocolReserved}};
// The default baud rate and data bits a Uart text names with DEFAULT.
inline constexpr NodeKeyword UartBaudWords[] = {{UartDefaultWord, 115200}};
inline constexpr NodeKeyword UartDataBitsWords[] = {{UartDefaultWord, 8}};
// The parser matches a parity by its first letter alone; the strict check
// asks for the letter alone.
inline constexpr NodeKeyword UartParityWords[] = {
    {u"D", UartNode::ParityDefault}, {u"N", UartNode::ParityNone}, {u"E", UartNode::ParityEven},
    {u"O", UartNode::ParityOdd},     {u"M", UartNode::ParityMark}, {u"S", UartNode::ParitySpace}};
inline constexpr NodeKeyword UartStopBitsWords[] = {{u"D", UartNode::StopBitsDefault},
                                                    {u"1", UartNode::StopBitsOne},
                                                    {u"1.5", UartNode::StopBitsOneAndHalf},
                                                    {u"2", UartNode::StopBitsTwo}};
inline constexpr NodeKeyword PartitionFormatWords[] = {{u"MBR", HDNode::FormatMbr},
                                                       {u"GPT", HDNode::FormatGpt}};
inline constexpr NodeKeyword BbsDeviceTypeWords[] = {
    {u"Floppy", BBSNode::DeviceFloppy}, {u"HD", BBSNode::DeviceHardDisk},
    {u"CDROM", BBSNode::DeviceCdRom},   {u"PCMCIA", BBSNode::DevicePcmcia},
    {u"USB", BBSNode::DeviceUsb},       {u"Network", BBSNode::DeviceNetwork}};

// ACPI: the short names of PNP HIDs, by the HID's product number.
inline constexpr NodeKeyword AcpiShortNameWords[] = {
    {u"PciRoot", AcpiNode::ProductPciRoot}, {u"PcieRoot", AcpiNode::ProductPcieRoot},
    {u"Floppy", AcpiNode::ProductFloppy},   {u"Keyboard", AcpiNode::ProductKeyboard},
    {u"Serial", AcpiNode::ProductSerial},   {u"ParallelPort", AcpiNode::ProductParallelPort},
};
// Vendor nodes: the word after "Ven" by node type.
inline constexpr NodeKeyword VendorTypeWords[] = {
    {u"Hw", HARDWARE_DEVICE_PATH}, {u"Msg", MESSAGING_DEVICE_PATH}, {u"Media", MEDIA_DEVICE_PATH}};
// UsbClass: the named device classes, and the application-specific class
// by subclass.
inline constexpr NodeKeyword UsbClassWords[] = {
    {u"UsbAudio", 1},      {u"UsbCDCControl", 2},  {u"UsbHID", 3},          {u"UsbImage", 6},
    {u"UsbPrinter", 7},    {u"UsbMassStorage", 8}, {u"UsbHub", 9},          {u"UsbCDCData", 10},
    {u"UsbSmartCard", 11}, {u"UsbVideo", 14},      {u"UsbDiagnostic", 220}, {u"UsbWireless", 224},
};
inline constexpr NodeKeyword UsbApplicationWords[] = {
    {u"UsbDeviceFirmwareUpdate", 1}, {u"UsbIrdaBridge", 2}, {u"UsbTestAndMeasurement", 3}};

} // namespace node_keywords

inline constexpr KeywordTable AtaChannelKeywords = Keywords(node_keywords::AtaChannelWords);
inline constexpr KeywordTable AtaDriveKeywords = Keywords(node_keywords::AtaDriveWords);
inline constexpr KeywordTable FlowControlKeywords = Keywords(node_keywords::FlowControlWords);
inline constexpr KeywordTable SasDeviceTypeKeywords = Keywords(node_keywords::SasDeviceTypeWords);
inline constexpr KeywordTable SasLocationKeywords = Keywords(node_keywords::SasLocationWords);
inline constexpr KeywordTable SasConnectionKeywords = Keywords(node_keywords::SasConnectionWords);
inline constexpr KeywordTable IpProtocolKeywords = Keywords(node_keywords::IpProtocolWords);
inline constexpr KeywordTable Ipv4OriginKeywords = Keywords(node_keywords::Ipv4OriginWords);
inline constexpr KeywordTable Ipv6OriginKeywords = Keywords(node_keywords::Ipv6OriginWords);
inline constexpr KeywordTable IscsiDigestKeywords = Keywords(node_keywords::IscsiDigestWords);
inline constexpr KeywordTable IscsiAuthenticationKeywords =
    Keywords(node_keywords::IscsiAuthenticationWords);
inline constexpr KeywordTable IscsiProtocolKeywords = Keywords(node_keywords::IscsiProtocolWords);
inline constexpr KeywordTable UartBaudKeywords = Keywords(node_keywords::UartBaudWords);
inline constexpr KeywordTable UartDataBitsKeywords = Keywords(node_keywords::UartDataBitsWords);
inline constexpr KeywordTable UartParityKeywords = Keywords(node_keywords::UartParityWords);
inline constexpr KeywordTable UartStopBitsKeywords = Keywords(node_keywords::UartStopBitsWords);
inline constexpr KeywordTable PartitionFormatKeywords =
    Keywords(node_keywords::PartitionFormatWords);
inline constexpr KeywordTable BbsDeviceTypeKeywords = Keywords(node_keywords::BbsDeviceTypeWords);
inline constexpr KeywordTable AcpiShortNameKeywords = Keywords(node_keywords::AcpiShortNameWords);
inline constexpr KeywordTable VendorTypeKeywords = Keywords(node_keywords::VendorTypeWords);
inline constexpr KeywordTable UsbClassKeywords = Keywords(node_keywords::UsbClassWords);
inline constexpr KeywordTable UsbApplicationKeywords = Keywords(node_keywords::UsbApplicationWords);

// The vendor type word of a node type no row has.
inline constexpr const CHAR16* VendorTypeOther = u"?";
// The USB class whose subclass names the device.
inline constexpr UINT8 UsbApplicationClass = 254;

// The row of table whose word is the length characters at text, matched
// exactly (case included), or null. An empty text matches no word.
constexpr const NodeKeyword* FindKeyword(const KeywordTable& table, const CHAR16* text,
                                         UINTN length) {
  if (length == 0) {
    return nullptr;
  }
  for (UINTN row = 0; row < table.Count; ++row) {
    const CHAR16* word = table.Words[row].Word;
    UINTN i = 0;
    while (i < length && word[i] != 0 && word[i] == text[i]) {
      ++i;
    }
    if (i == length && word[i] == 0) {
      return &table.Words[row];
    }
  }
  return nullptr;
}

static_assert(FindKeyword(UartStopBitsKeywords, u"1.5", 3)->Value == UartNode::StopBitsOneAndHalf);
static_assert(FindKeyword(UartStopBitsKeywords, u"1.5", 1)->Value == UartNode::StopBitsOne);
static_assert(FindKeyword(IpProtocolKeywords, u"tcp", 3) == nullptr);

// The word of value in table (the first row of that value not marked
// ParseOnly), or null when no row has it.
constexpr const CHAR16* KeywordOf(const KeywordTable& table, UINT64 value) {
  for (UINTN row = 0; row < table.Count; ++row) {
    if (table.Words[row].Value == value && !table.Words[row].ParseOnly) {
      return table.Words[row].Word;
    }
  }
  return nullptr;
}

// The same with a word for every value no row has.
constexpr const CHAR16* KeywordOr(const KeywordTable& table, UINT64 value,
                                  const CHAR16* otherwise) {
  const CHAR16* word = KeywordOf(table, value);
  return word != nullptr ? word : otherwise;
}

constexpr UINT64 KeywordLength(const CHAR16* word) {
  UINT64 length = 0;
  while (word[length] != 0) {
    ++length;
  }
  return length;
}

// The characters of the table's longest word.
constexpr UINT64 LongestKeyword(const KeywordTable& table) {
  UINT64 longest = 0;
  for (UINTN row = 0; row < table.Count; ++row) {
    if (KeywordLength(table.Words[row].Word) > longest) {
      longest = KeywordLength(table.Words[row].Word);
    }
  }
  return longest;
}

// A value of two words prints the one not marked ParseOnly.
static_assert(KeywordOf(SasDeviceTypeKeywords, 0) == node_keywords::SasDeviceTypeWords[2].Word);
static_assert(KeywordOf(IpProtocolKeywords, 5) == nullptr);

// Vendor-GUID and disk-type names: a GUID and the text it prints.
struct GuidKeyword {
  const CHAR16* Word;
  EFI_GUID Guid;
};

// RamDisk: the named disk types.
inline constexpr GuidKeyword RamDiskKeywords[] = {
    {u"VirtualDisk", VirtualDiskGuid},
    {u"VirtualCD", VirtualCdGuid},
    {u"PersistentVirtualDisk", PersistentVirtualDiskGuid},
    {u"PersistentVirtualCD", PersistentVirtualCdGuid},
};

// Messaging vendor nodes with a fixed text of their own (with shortcuts).
inline constexpr GuidKeyword VendorFixedKeywords[] = {
    {u"VenPcAnsi", PcAnsiGuid}, {u"VenVt100", Vt100Guid},      {u"VenVt100Plus", Vt100PlusGuid},
    {u"VenUtf8", VtUtf8Guid},   {u"DebugPort", DebugPortGuid},
};

template <UINTN Count>
constexpr UINT64 LongestKeyword(const GuidKeyword (&table)[Count]) {
  UINT64 longest = 0;
  for (const GuidKeyword& row : table) {
    if (KeywordLength(row.Word) > longest) {
      longest = KeywordLength(row.Word);
    }
  }
  return longest;
}
