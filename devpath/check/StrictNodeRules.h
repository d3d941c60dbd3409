// What the arguments of every node name may be, for the strict check of
// device-path text. One row per NodeParserTable entry, in the same order; the
// parser table checks the names against these rows at compile time.
//
// The rows follow the node layouts and the parse routines: a number keeps the
// low bits its field has room for, a keyword is matched exactly (case
// included), a GUID is registry-format text, and a byte string is pairs of
// hexadecimal digits. Rows marked "judgment" accept a little more or less than
// the parse routine distinguishes, as their comments say.
#pragma once

#include "uefi/Uefi.h"

enum class ArgumentKind : UINT8 {
  // A decimal number, or hexadecimal after 0x, that fits Field (the bits the
  // parser keeps) and is at most Limit (the largest value with a meaning).
  Number,
  // Hexadecimal digits with or without 0x, as Number.
  HexNumber,
  // One of Keywords, or a Number.
  KeywordOrNumber,
  // One of Keywords; any other text reads as the field's default.
  Keyword,
  // Registry-format GUID text, 8-4-4-4-12 hexadecimal digits.
  Guid,
  Ipv4Address,
  Ipv6Address,
  // An IPv4 or IPv6 address: the first "." or ":" of the node's arguments
  // chooses the family for every address.
  DnsAddress,
  // Pairs of hexadecimal digits: at least Minimum and at most Limit bytes.
  HexBytes,
  // Hexadecimal digit pairs: 6 bytes for interface types 0 and 1 (the next
  // argument), 32 bytes for the others.
  MacAddress,
  // Eight hyphen-separated hexadecimal bytes, such as 00-11-22-33-44-55-66-77.
  Eui64,
  // Three letters and a hexadecimal product number of 16 bits, such as PNP0A03.
  EisaId,
  // An EisaId, or 0 for none.
  EisaIdOrZero,
  // Free text stored one byte per character: at most Limit characters (0 for
  // no limit other than the node's size), each below 0x100.
  ByteText,
  // Free text stored as it is (file paths, serial numbers).
  WideText,
  // HD partition format: MBR, GPT, or an 8-bit signature type other than 1
  // and 2 (a number sets the signature type alone; MBR and GPT set the
  // partition format too).
  PartitionFormat,
  // HD signature: a 32-bit Number after MBR, a Guid after GPT, ignored after
  // a numeric format.
  PartitionSignature,
  // SAS device type: one of Keywords, or a 16-bit topology whose text form
  // keeps every bit: 0 alone when it names no topology, no drive bay bits
  // when it names no bay.
  SasTopology,
};

struct KeywordList {
  const CHAR16* const* Words;
  UINT8 Count;
};

struct ArgumentRule {
  ArgumentKind Kind;
  UINT64 Limit;
  UINT64 Minimum;
  const KeywordList* Keywords;
  UINT64 Field;
};

inline constexpr UINTN MaxRuleArguments = 8;

struct NodeRule {
  const CHAR16* Name;
  // The arguments the node takes. With RepeatLast the last rule repeats for
  // any number of arguments.
  UINT8 Count;
  bool RepeatLast;
  ArgumentRule Arguments[MaxRuleArguments];
  // Two arguments (numbered from 1) that count only together: one without
  // the other is ignored. 0 for none.
  UINT8 Paired[2] = {0, 0};
};

namespace strict_rules {

inline constexpr UINT64 Bits(UINT8 bits) {
  return bits == 64 ? ~0ULL : (1ULL << bits) - 1;
}
inline constexpr ArgumentRule Num(UINT8 bits) {
  return {ArgumentKind::Number, Bits(bits), 0, nullptr, Bits(bits)};
}
inline constexpr ArgumentRule NumUpTo(UINT64 limit, UINT8 bits) {
  return {ArgumentKind::Number, limit, 0, nullptr, Bits(bits)};
}
inline constexpr ArgumentRule HexNum(UINT8 bits) {
  return {ArgumentKind::HexNumber, Bits(bits), 0, nullptr, Bits(bits)};
}
inline constexpr ArgumentRule KeyOrNum(const KeywordList& keywords, UINT8 bits) {
  return {ArgumentKind::KeywordOrNumber, Bits(bits), 0, &keywords, Bits(bits)};
}
inline constexpr ArgumentRule KeyOrNumUpTo(const KeywordList& keywords, UINT64 limit, UINT8 bits) {
  return {ArgumentKind::KeywordOrNumber, limit, 0, &keywords, Bits(bits)};
}
inline constexpr ArgumentRule Key(const KeywordList& keywords) {
  return {ArgumentKind::Keyword, 0, 0, &keywords, 0};
}
inline constexpr ArgumentRule Of(ArgumentKind kind, UINT64 limit = 0, UINT64 minimum = 0) {
  return {kind, limit, minimum, nullptr, 0};
}
inline constexpr ArgumentRule GuidText = Of(ArgumentKind::Guid);
inline constexpr ArgumentRule Text = Of(ArgumentKind::ByteText);
// Data bytes of a raw node (65,535 - 4) and of a vendor node (65,535 - 20).
inline constexpr ArgumentRule RawData = Of(ArgumentKind::HexBytes, 65531);
inline constexpr ArgumentRule VendorData = Of(ArgumentKind::HexBytes, 65515);

#define QEV_KEYWORDS(name, ...)                                                                    \
  inline constexpr const CHAR16* name##Words[] = {__VA_ARGS__};                                    \
  inline constexpr KeywordList name = {name##Words, sizeof name##Words / sizeof name##Words[0]}

QEV_KEYWORDS(AtaChannel, u"Primary", u"Secondary");
QEV_KEYWORDS(AtaDrive, u"Master", u"Slave");
// Judgment: "None" is no keyword of the parser, but any text that is none of
// its keywords gives no flow control, which is what None says.
QEV_KEYWORDS(FlowControl, u"XonXoff", u"Hardware", u"None");
QEV_KEYWORDS(SasDeviceType, u"NoTopology", u"SATA", u"SAS");
QEV_KEYWORDS(SasLocation, u"External", u"Internal");
QEV_KEYWORDS(SasConnection, u"Expanded", u"Direct");
QEV_KEYWORDS(IpProtocol, u"UDP", u"TCP");
// Judgment: only Static is a keyword of the parser; any other text reads as
// DHCP, the name the formatter prints.
QEV_KEYWORDS(Ipv4Origin, u"Static", u"DHCP");
// Judgment: any text but the first two reads as stateful auto-configuration.
QEV_KEYWORDS(Ipv6Origin, u"Static", u"StatelessAutoConfigure", u"StatefulAutoConfigure");
// Judgment: any text but CRC32C reads as no digest, which None says.
QEV_KEYWORDS(IscsiDigest, u"None", u"CRC32C");
// Judgment: any text but None and CHAP_UNI reads as CHAP_BI.
QEV_KEYWORDS(IscsiAuthentication, u"None", u"CHAP_UNI", u"CHAP_BI");
// Judgment: any text but TCP reads as the reserved protocol 1, which the
// formatter prints as "reserved".
QEV_KEYWORDS(IscsiProtocol, u"TCP", u"reserved");
QEV_KEYWORDS(UartDefault, u"DEFAULT");
// Judgment: the parser looks only at the first letter; the strict check asks
// for the letter alone.
QEV_KEYWORDS(UartParity, u"D", u"N", u"E", u"O", u"M", u"S");
QEV_KEYWORDS(UartStopBits, u"D", u"1", u"1.5", u"2");
QEV_KEYWORDS(PartitionFormat, u"MBR", u"GPT");
QEV_KEYWORDS(BbsDeviceType, u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network");

#undef QEV_KEYWORDS

inline constexpr NodeRule Raw(const CHAR16* name) {
  return {name, 2, false, {Num(8), RawData}};
}
inline constexpr NodeRule Numbers(const CHAR16* name, UINT8 first, UINT8 second = 0,
                                  UINT8 third = 0) {
  const UINT8 count = third != 0 ? 3 : second != 0 ? 2 : 1;
  return {name, count, false, {Num(first), Num(second), Num(third)}};
}
inline constexpr NodeRule NoArguments(const CHAR16* name) {
  return {name, 0, false, {}};
}
inline constexpr NodeRule UsbClassRule(const CHAR16* name, UINT8 count) {
  // Vendor and product, then as many 8-bit fields as the name leaves to the
  // text (class, subclass, protocol); an empty field is a wildcard.
  return {name, count, false, {Num(16), Num(16), Num(8), Num(8), Num(8)}};
}
inline constexpr NodeRule RamDiskRule(const CHAR16* name, bool withGuid) {
  return {name, static_cast<UINT8>(withGuid ? 4 : 3), false, {Num(64), Num(64), Num(16), GuidText}};
}

} // namespace strict_rules

inline constexpr UINTN StrictNodeRuleCount = 86;

inline constexpr NodeRule StrictNodeRules[StrictNodeRuleCount] = {
    {u"Path", 3, false, {strict_rules::Num(8), strict_rules::Num(8), strict_rules::RawData}},
    strict_rules::Raw(u"HardwarePath"),
    strict_rules::Numbers(u"Pci", 8, 8),
    strict_rules::Numbers(u"PcCard", 8),
    strict_rules::Numbers(u"MemoryMapped", 32, 64, 64),
    {u"VenHw", 2, false, {strict_rules::GuidText, strict_rules::VendorData}},
    strict_rules::Numbers(u"Ctrl", 32),
    {u"BMC", 2, false, {strict_rules::Num(8), strict_rules::HexNum(64)}},
    strict_rules::Raw(u"AcpiPath"),
    {u"Acpi", 2, false, {strict_rules::Of(ArgumentKind::EisaId), strict_rules::Num(32)}},
    strict_rules::Numbers(u"PciRoot", 32),
    strict_rules::Numbers(u"PcieRoot", 32),
    strict_rules::Numbers(u"Floppy", 32),
    strict_rules::Numbers(u"Keyboard", 32),
    strict_rules::Numbers(u"Serial", 32),
    strict_rules::Numbers(u"ParallelPort", 32),
    {u"AcpiEx",
     6,
     false,
     {strict_rules::Of(ArgumentKind::EisaId), strict_rules::Of(ArgumentKind::EisaId),
      strict_rules::Num(32), strict_rules::Text, strict_rules::Text, strict_rules::Text}},
    {u"AcpiExp",
     3,
     false,
     {strict_rules::Of(ArgumentKind::EisaId), strict_rules::Of(ArgumentKind::EisaIdOrZero),
      strict_rules::Text}},
    // The list of ADR values ends at the first empty argument.
    {u"AcpiAdr", 1, true, {strict_rules::Num(32)}},
    strict_rules::Raw(u"Msg"),
    // Judgment: channel and drive are 8-bit fields, but only 0 and 1 have a
    // meaning (the text form names no other value).
    {u"Ata",
     3,
     false,
     {strict_rules::KeyOrNumUpTo(strict_rules::AtaChannel, 1, 8),
      strict_rules::KeyOrNumUpTo(strict_rules::AtaDrive, 1, 8), strict_rules::Num(16)}},
    strict_rules::Numbers(u"Scsi", 16, 16),
    strict_rules::Numbers(u"Fibre", 64, 64),
    strict_rules::Numbers(u"FibreEx", 64, 64),
    {u"I1394", 1, false, {strict_rules::HexNum(64)}},
    strict_rules::Numbers(u"USB", 8, 8),
    strict_rules::Numbers(u"I2O", 32),
    {u"Infiniband",
     5,
     false,
     {strict_rules::Num(32), strict_rules::GuidText, strict_rules::Num(64), strict_rules::Num(64),
      strict_rules::Num(64)}},
    {u"VenMsg", 2, false, {strict_rules::GuidText, strict_rules::VendorData}},
    strict_rules::NoArguments(u"VenPcAnsi"),
    strict_rules::NoArguments(u"VenVt100"),
    strict_rules::NoArguments(u"VenVt100Plus"),
    strict_rules::NoArguments(u"VenUtf8"),
    {u"UartFlowCtrl", 1, false, {strict_rules::Key(strict_rules::FlowControl)}},
    // The location keeps 1 bit and the connection 2; a drive bay is 1 to 256
    // (0 for none). When the device type is NoTopology or a number, the last
    // three arguments are not used.
    {u"SAS",
     8,
     false,
     {strict_rules::Num(64),
      strict_rules::Num(64),
      strict_rules::Num(16),
      {ArgumentKind::SasTopology, strict_rules::Bits(16), 0, &strict_rules::SasDeviceType,
       strict_rules::Bits(16)},
      strict_rules::KeyOrNum(strict_rules::SasLocation, 1),
      strict_rules::KeyOrNum(strict_rules::SasConnection, 2),
      strict_rules::NumUpTo(256, 16),
      strict_rules::Num(32)}},
    {u"SasEx",
     7,
     false,
     {strict_rules::Num(64),
      strict_rules::Num(64),
      strict_rules::Num(16),
      {ArgumentKind::SasTopology, strict_rules::Bits(16), 0, &strict_rules::SasDeviceType,
       strict_rules::Bits(16)},
      strict_rules::KeyOrNum(strict_rules::SasLocation, 1),
      strict_rules::KeyOrNum(strict_rules::SasConnection, 2),
      strict_rules::NumUpTo(256, 16)}},
    {u"NVMe", 2, false, {strict_rules::Num(32), strict_rules::Of(ArgumentKind::Eui64)}},
    strict_rules::Numbers(u"UFS", 8, 8),
    strict_rules::Numbers(u"SD", 8),
    strict_rules::Numbers(u"eMMC", 8),
    strict_rules::NoArguments(u"DebugPort"),
    {u"MAC", 2, false, {strict_rules::Of(ArgumentKind::MacAddress), strict_rules::Num(8)}},
    {u"IPv4",
     6,
     false,
     {strict_rules::Of(ArgumentKind::Ipv4Address),
      strict_rules::KeyOrNum(strict_rules::IpProtocol, 16),
      strict_rules::Key(strict_rules::Ipv4Origin), strict_rules::Of(ArgumentKind::Ipv4Address),
      strict_rules::Of(ArgumentKind::Ipv4Address), strict_rules::Of(ArgumentKind::Ipv4Address)},
     {5, 6}},
    {u"IPv6",
     6,
     false,
     {strict_rules::Of(ArgumentKind::Ipv6Address),
      strict_rules::KeyOrNum(strict_rules::IpProtocol, 16),
      strict_rules::Key(strict_rules::Ipv6Origin), strict_rules::Of(ArgumentKind::Ipv6Address),
      strict_rules::Num(8), strict_rules::Of(ArgumentKind::Ipv6Address)},
     {5, 6}},
    {u"Uart",
     4,
     false,
     {strict_rules::KeyOrNum(strict_rules::UartDefault, 64),
      strict_rules::KeyOrNum(strict_rules::UartDefault, 8),
      strict_rules::KeyOrNum(strict_rules::UartParity, 8),
      strict_rules::KeyOrNum(strict_rules::UartStopBits, 8)}},
    strict_rules::UsbClassRule(u"UsbClass", 5),
    strict_rules::UsbClassRule(u"UsbAudio", 4),
    strict_rules::UsbClassRule(u"UsbCDCControl", 4),
    strict_rules::UsbClassRule(u"UsbHID", 4),
    strict_rules::UsbClassRule(u"UsbImage", 4),
    strict_rules::UsbClassRule(u"UsbPrinter", 4),
    strict_rules::UsbClassRule(u"UsbMassStorage", 4),
    strict_rules::UsbClassRule(u"UsbHub", 4),
    strict_rules::UsbClassRule(u"UsbCDCData", 4),
    strict_rules::UsbClassRule(u"UsbSmartCard", 4),
    strict_rules::UsbClassRule(u"UsbVideo", 4),
    strict_rules::UsbClassRule(u"UsbDiagnostic", 4),
    strict_rules::UsbClassRule(u"UsbWireless", 4),
    strict_rules::UsbClassRule(u"UsbDeviceFirmwareUpdate", 3),
    strict_rules::UsbClassRule(u"UsbIrdaBridge", 3),
    strict_rules::UsbClassRule(u"UsbTestAndMeasurement", 3),
    {u"UsbWwid",
     4,
     false,
     {strict_rules::Num(16), strict_rules::Num(16), strict_rules::Num(16),
      strict_rules::Of(ArgumentKind::WideText)}},
    strict_rules::Numbers(u"Unit", 8),
    {u"iSCSI",
     7,
     false,
     {strict_rules::Text, strict_rules::Num(16), strict_rules::Num(64),
      strict_rules::Key(strict_rules::IscsiDigest), strict_rules::Key(strict_rules::IscsiDigest),
      strict_rules::Key(strict_rules::IscsiAuthentication),
      strict_rules::Key(strict_rules::IscsiProtocol)}},
    strict_rules::Numbers(u"Vlan", 16),
    {u"Dns", 1, true, {strict_rules::Of(ArgumentKind::DnsAddress)}},
    // Longer text is cut to the 65,531 characters a node holds.
    {u"Uri", 1, false, {strict_rules::Of(ArgumentKind::ByteText, 65531)}},
    {u"Bluetooth", 1, false, {strict_rules::Of(ArgumentKind::HexBytes, 6, 6)}},
    // The SSID field holds 32 characters.
    {u"Wi-Fi", 1, false, {strict_rules::Of(ArgumentKind::ByteText, 32)}},
    {u"BluetoothLE",
     2,
     false,
     {strict_rules::Of(ArgumentKind::HexBytes, 6, 6), strict_rules::Num(8)}},
    strict_rules::Raw(u"MediaPath"),
    {u"HD",
     5,
     false,
     {strict_rules::Num(32),
      {ArgumentKind::PartitionFormat, strict_rules::Bits(8), 0, &strict_rules::PartitionFormat,
       strict_rules::Bits(8)},
      strict_rules::Of(ArgumentKind::PartitionSignature),
      strict_rules::Num(64),
      strict_rules::Num(64)}},
    strict_rules::Numbers(u"CDROM", 32, 64, 64),
    {u"VenMedia", 2, false, {strict_rules::GuidText, strict_rules::VendorData}},
    {u"Media", 1, false, {strict_rules::GuidText}},
    {u"Fv", 1, false, {strict_rules::GuidText}},
    {u"FvFile", 1, false, {strict_rules::GuidText}},
    strict_rules::Numbers(u"Offset", 64, 64),
    strict_rules::RamDiskRule(u"RamDisk", true),
    strict_rules::RamDiskRule(u"VirtualDisk", false),
    strict_rules::RamDiskRule(u"VirtualCD", false),
    strict_rules::RamDiskRule(u"PersistentVirtualDisk", false),
    strict_rules::RamDiskRule(u"PersistentVirtualCD", false),
    strict_rules::Raw(u"BbsPath"),
    {u"BBS",
     3,
     false,
     {strict_rules::KeyOrNum(strict_rules::BbsDeviceType, 16), strict_rules::Text,
      strict_rules::Num(16)}},
    strict_rules::Numbers(u"Sata", 16, 16, 16),
};

// True when the first count names of two tables agree row by row, for a
// static_assert beside the parser table.
template <typename First, typename Second>
constexpr bool SameNodeNames(const First* first, const Second* second, UINTN count) {
  for (UINTN row = 0; row < count; ++row) {
    const CHAR16* a = first[row].Name;
    const CHAR16* b = second[row].Name;
    UINTN i = 0;
    while (a[i] != 0 && a[i] == b[i]) {
      ++i;
    }
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}
