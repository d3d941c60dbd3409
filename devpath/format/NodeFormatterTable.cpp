/*
 * Decides how one device path node becomes text. Its type and subtype lead through
 * NodeFormatterRows to a row number, which selects both the routine and the limits the node must
 * meet, so the two row tables have to keep the same order. A node that is too short, lacks a
 * required zero byte or, without displayOnly, holds text the parser would read as syntax is kept
 * from its routine and can be printed by AppendGenericNode, which shows the data as hexadecimal.
 * The row tables and the index are constexpr, so the static_asserts stop a build in which they
 * disagree.
 */
#include "devpath/format/NodeFormatterTable.h"

#include "devpath/format/FormatHardwareAcpiVendor.h"
#include "devpath/format/FormatMediaBbsEnd.h"
#include "devpath/format/FormatMessagingNetworkWireless.h"
#include "devpath/format/FormatMessagingStorageUsb.h"
#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeTextWriters.h"

// A row's position is its number everywhere else, so a new kind needs a row at the same place in
// NodeFormatterLimitTable and a higher NodeFormatterCount. The order among different kinds is
// free, as lookups go through the index built from this table. The extern declaration in the
// header gives this constexpr array external linkage.
constexpr NodeFormatterEntry NodeFormatterTable[NodeFormatterCount + 1] = {
    {PciNode::Type, PciNode::SubType, FormatPci},
    {PcCardNode::Type, PcCardNode::SubType, FormatPcCard},
    {MemoryMappedNode::Type, MemoryMappedNode::SubType, FormatMemoryMapped},
    {VenHwNode::Type, VenHwNode::SubType, FormatVendor},
    {CtrlNode::Type, CtrlNode::SubType, FormatCtrl},
    {BMCNode::Type, BMCNode::SubType, FormatBMC},
    {AcpiNode::Type, AcpiNode::SubType, FormatAcpi},
    {AcpiExNode::Type, AcpiExNode::SubType, FormatAcpiEx},
    {AcpiAdrNode::Type, AcpiAdrNode::SubType, FormatAcpiAdr},
    {AtaNode::Type, AtaNode::SubType, FormatAta},
    {ScsiNode::Type, ScsiNode::SubType, FormatScsi},
    {FibreNode::Type, FibreNode::SubType, FormatFibre},
    {FibreExNode::Type, FibreExNode::SubType, FormatFibreEx},
    {SasExNode::Type, SasExNode::SubType, FormatSasEx},
    {NVMeNode::Type, NVMeNode::SubType, FormatNVMe},
    {UFSNode::Type, UFSNode::SubType, FormatUFS},
    {SDNode::Type, SDNode::SubType, FormatSD},
    {eMMCNode::Type, eMMCNode::SubType, FormateMMC},
    {I1394Node::Type, I1394Node::SubType, FormatI1394},
    {USBNode::Type, USBNode::SubType, FormatUSB},
    {UsbWwidNode::Type, UsbWwidNode::SubType, FormatUsbWwid},
    {UnitNode::Type, UnitNode::SubType, FormatUnit},
    {UsbClassNode::Type, UsbClassNode::SubType, FormatUsbClass},
    {SataNode::Type, SataNode::SubType, FormatSata},
    {I2ONode::Type, I2ONode::SubType, FormatI2O},
    {MACNode::Type, MACNode::SubType, FormatMAC},
    {IPv4Node::Type, IPv4Node::SubType, FormatIPv4},
    {IPv6Node::Type, IPv6Node::SubType, FormatIPv6},
    {InfinibandNode::Type, InfinibandNode::SubType, FormatInfiniband},
    {UartNode::Type, UartNode::SubType, FormatUart},
    {VenMsgNode::Type, VenMsgNode::SubType, FormatVendor},
    {iSCSINode::Type, iSCSINode::SubType, FormatiSCSI},
    {VlanNode::Type, VlanNode::SubType, FormatVlan},
    {DnsNode::Type, DnsNode::SubType, FormatDns},
    {UriNode::Type, UriNode::SubType, FormatUri},
    {BluetoothNode::Type, BluetoothNode::SubType, FormatBluetooth},
    {WiFiNode::Type, WiFiNode::SubType, FormatWiFi},
    {BluetoothLENode::Type, BluetoothLENode::SubType, FormatBluetoothLE},
    {HDNode::Type, HDNode::SubType, FormatHD},
    {CDROMNode::Type, CDROMNode::SubType, FormatCDROM},
    {VenMediaNode::Type, VenMediaNode::SubType, FormatVendor},
    {MediaNode::Type, MediaNode::SubType, FormatMedia},
    {FilePathNode::Type, FilePathNode::SubType, FormatFilePath},
    {FvNode::Type, FvNode::SubType, FormatFv},
    {FvFileNode::Type, FvFileNode::SubType, FormatFvFile},
    {OffsetNode::Type, OffsetNode::SubType, FormatOffset},
    {RamDiskNode::Type, RamDiskNode::SubType, FormatRamDisk},
    {BBSNode::Type, BBSNode::SubType, FormatBBS},
    {EndInstanceNode::Type, EndInstanceNode::SubType, FormatEndInstance},
    {0, 0, nullptr},
};

// Row i belongs to NodeFormatterTable row i. Its minimum is the layout's
// length, the bytes the routine reads without DisplayOnly (which reads less);
// MinimumLength for a node whose size varies or whose last fields are
// optional. A DNS node needs one whole server slot: Dns() names no server and
// would not parse back, so shorter ones go to the generic form.
constexpr NodeFormatterLimit NodeFormatterLimitTable[NodeFormatterCount] = {
    {PciNode::Type, PciNode::SubType, PciNode::Length, NodeTextNone},
    {PcCardNode::Type, PcCardNode::SubType, PcCardNode::Length, NodeTextNone},
    {MemoryMappedNode::Type, MemoryMappedNode::SubType, MemoryMappedNode::Length, NodeTextNone},
    {VenHwNode::Type, VenHwNode::SubType, VenHwNode::MinimumLength, NodeTextNone},
    {CtrlNode::Type, CtrlNode::SubType, CtrlNode::Length, NodeTextNone},
    {BMCNode::Type, BMCNode::SubType, BMCNode::Length, NodeTextNone},
    {AcpiNode::Type, AcpiNode::SubType, AcpiNode::Length, NodeTextNone},
    {AcpiExNode::Type, AcpiExNode::SubType, AcpiExNode::MinimumLength, NodeTextAcpiExStrings},
    {AcpiAdrNode::Type, AcpiAdrNode::SubType, AcpiAdrNode::MinimumLength, NodeTextNone},
    {AtaNode::Type, AtaNode::SubType, AtaNode::Length, NodeTextNone},
    {ScsiNode::Type, ScsiNode::SubType, ScsiNode::Length, NodeTextNone},
    {FibreNode::Type, FibreNode::SubType, FibreNode::Length, NodeTextNone},
    {FibreExNode::Type, FibreExNode::SubType, FibreExNode::Length, NodeTextNone},
    {SasExNode::Type, SasExNode::SubType, SasExNode::Length, NodeTextNone},
    {NVMeNode::Type, NVMeNode::SubType, NVMeNode::Length, NodeTextNone},
    {UFSNode::Type, UFSNode::SubType, UFSNode::Length, NodeTextNone},
    {SDNode::Type, SDNode::SubType, SDNode::Length, NodeTextNone},
    {eMMCNode::Type, eMMCNode::SubType, eMMCNode::Length, NodeTextNone},
    {I1394Node::Type, I1394Node::SubType, I1394Node::Length, NodeTextNone},
    {USBNode::Type, USBNode::SubType, USBNode::Length, NodeTextNone},
    {UsbWwidNode::Type, UsbWwidNode::SubType, UsbWwidNode::MinimumLength, NodeTextUsbWwidSerial},
    {UnitNode::Type, UnitNode::SubType, UnitNode::Length, NodeTextNone},
    {UsbClassNode::Type, UsbClassNode::SubType, UsbClassNode::Length, NodeTextNone},
    {SataNode::Type, SataNode::SubType, SataNode::Length, NodeTextNone},
    {I2ONode::Type, I2ONode::SubType, I2ONode::Length, NodeTextNone},
    {MACNode::Type, MACNode::SubType, MACNode::Length, NodeTextNone},
    {IPv4Node::Type, IPv4Node::SubType, IPv4Node::MinimumLength, NodeTextNone},
    {IPv6Node::Type, IPv6Node::SubType, IPv6Node::MinimumLength, NodeTextNone},
    {InfinibandNode::Type, InfinibandNode::SubType, InfinibandNode::Length, NodeTextNone},
    {UartNode::Type, UartNode::SubType, UartNode::Length, NodeTextNone},
    {VenMsgNode::Type, VenMsgNode::SubType, VenMsgNode::MinimumLength, NodeTextNone},
    {iSCSINode::Type, iSCSINode::SubType, iSCSINode::MinimumLength, NodeTextIscsiName},
    {VlanNode::Type, VlanNode::SubType, VlanNode::Length, NodeTextNone},
    {DnsNode::Type, DnsNode::SubType, DnsNode::MinimumLength, NodeTextNone},
    {UriNode::Type, UriNode::SubType, UriNode::MinimumLength, NodeTextUri},
    {BluetoothNode::Type, BluetoothNode::SubType, BluetoothNode::Length, NodeTextNone},
    {WiFiNode::Type, WiFiNode::SubType, WiFiNode::Length, NodeTextWiFiSsid},
    {BluetoothLENode::Type, BluetoothLENode::SubType, BluetoothLENode::Length, NodeTextNone},
    {HDNode::Type, HDNode::SubType, HDNode::Length, NodeTextNone},
    {CDROMNode::Type, CDROMNode::SubType, CDROMNode::Length, NodeTextNone},
    {VenMediaNode::Type, VenMediaNode::SubType, VenMediaNode::MinimumLength, NodeTextNone},
    {MediaNode::Type, MediaNode::SubType, MediaNode::Length, NodeTextNone},
    {FilePathNode::Type, FilePathNode::SubType, FilePathNode::MinimumLength, NodeTextFilePathName},
    {FvNode::Type, FvNode::SubType, FvNode::Length, NodeTextNone},
    {FvFileNode::Type, FvFileNode::SubType, FvFileNode::Length, NodeTextNone},
    {OffsetNode::Type, OffsetNode::SubType, OffsetNode::Length, NodeTextNone},
    {RamDiskNode::Type, RamDiskNode::SubType, RamDiskNode::Length, NodeTextNone},
    {BBSNode::Type, BBSNode::SubType, BBSNode::MinimumLength, NodeTextBbsDescription},
    {EndInstanceNode::Type, EndInstanceNode::SubType, EndInstanceNode::Length, NodeTextNone},
};

namespace {

// The first row whose limit row names another node kind, or NodeFormatterCount.
constexpr UINTN FirstUnpairedLimitRow() {
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    // Both tables are written by hand and read with the same row number. A row inserted in only
    // one of them would check nodes against the minimum length and text fields of another kind.
    if (NodeFormatterLimitTable[row].Type != NodeFormatterTable[row].Type ||
        NodeFormatterLimitTable[row].SubType != NodeFormatterTable[row].SubType) {
      return row;
    }
  }
  return NodeFormatterCount;
}

// The first row whose minimum is not its node kind's length in
// NodeLayoutTable, or NodeFormatterCount.
constexpr UINTN FirstMinimumNotLayoutLength() {
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    const NodeFormatterEntry& entry = NodeFormatterTable[row];
    // The layout is looked up by the kind in NodeFormatterTable, not by the limit row's own type
    // and subtype, so the result does not depend on the pairing check above.
    if (NodeFormatterLimitTable[row].MinimumLength !=
        NodeLayoutMinimumLength(entry.Type, entry.SubType)) {
      return row;
    }
  }
  return NodeFormatterCount;
}

} // namespace

// Holds the extra element in place: a last row written without a routine would pass, but a real
// row in the terminator's place would not.
static_assert(NodeFormatterTable[NodeFormatterCount].Routine == nullptr,
              "NodeFormatterTable ends with its all-zero entry");
static_assert(
    FirstUnpairedLimitRow() == NodeFormatterCount,
    "each NodeFormatterLimitTable row is for the node of the same NodeFormatterTable row");
static_assert(FirstMinimumNotLayoutLength() == NodeFormatterCount,
              "each minimum is the length of its node's layout");

// The search ends at the null name, not at a fixed count, so that entry must stay last. The end
// type has no name here, so an end node in the generic form is printed as Path(127,...).
const NodeTypeNameEntry NodeTypeNameTable[6] = {
    {HARDWARE_DEVICE_PATH, u"HardwarePath"}, {ACPI_DEVICE_PATH, u"AcpiPath"},
    {MESSAGING_DEVICE_PATH, u"Msg"},         {MEDIA_DEVICE_PATH, u"MediaPath"},
    {BBS_DEVICE_PATH, u"BbsPath"},           {0, nullptr},
};

namespace {

// Rows go in in table order, so the first row of a type and subtype wins.
constexpr NodeFormatterRowIndex BuildFormatterRowIndex() {
  NodeFormatterRowIndex index{};
  // Every slot first gets the marker for no row. Zero would not do, because 0 is the number of the
  // PCI row: a type and subtype without a row would then be sent to FormatPci.
  for (auto& type : index.Row) {
    for (UINT8& row : type) {
      row = static_cast<UINT8>(NodeFormatterCount);
    }
  }
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    const NodeFormatterEntry& entry = NodeFormatterTable[row];
    // For example PCI, type 1 and subtype 1, puts 0 into Row[1][1], while the end type 0x7F uses
    // the rows under slot 6. The subtype is used directly as the second index, so it must be below
    // NodeFormatterIndexedSubTypes.
    UINT8& slot = index.Row[NodeFormatterTypeSlot(entry.Type)][entry.SubType];
    // A slot that no longer holds the marker was taken by an earlier row and is left as it is.
    if (slot == NodeFormatterCount) {
      slot = static_cast<UINT8>(row);
    }
  }
  return index;
}

// Type slot 0 is shared by all types without rows, so a row stored there would be found for every
// one of them. A subtype of 32 or more would be refused by FindNodeFormatter before it looks at
// the index. The check also catches a NodeFormatterCount set higher than the rows written: the
// missing rows are filled with zeros, and type 0 has slot 0.
constexpr bool EveryRowIsIndexed() {
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    if (NodeFormatterTypeSlot(NodeFormatterTable[row].Type) == 0 ||
        NodeFormatterTable[row].SubType >= NodeFormatterIndexedSubTypes) {
      return false;
    }
  }
  return true;
}
static_assert(EveryRowIsIndexed(), "a formatter row lies outside the row index");

} // namespace

// Computed during compilation, so no start-up code has to run before the first lookup.
constexpr NodeFormatterRowIndex NodeFormatterRows = BuildFormatterRowIndex();

namespace {

bool WideTextEndsBefore(const UINT8* bytes, UINTN offset, UINTN end) {
  // Only whole characters are read. With offset 4 and end 7 the loop looks at bytes 4 and 5 and
  // leaves byte 6 alone, so a lone zero byte at the end does not count as a terminator.
  for (UINTN i = offset; i + sizeof(CHAR16) <= end; i += sizeof(CHAR16)) {
    if (ReadUnaligned16(bytes + i) == 0) {
      return true;
    }
  }
  return false;
}

// Characters of a text field that the parser reads as syntax: the argument
// separator and the parentheses of a Name(arguments) node, and for a bare
// file-path name the node and instance separators and the "(" that would
// make it a Name(arguments) node.
constexpr CHAR16 ArgumentSyntax[] = u",()";
constexpr CHAR16 FilePathSyntax[] = u"/,(";

// Every syntax character is at most '/', so most characters of a name are
// passed over by the first comparison.
constexpr CHAR16 HighestSyntaxCharacter = u'/';

bool IsSyntaxCharacter(UINT16 character, const CHAR16* syntax) {
  // This shortcut holds only while no syntax string has a character above '/'. One added above it
  // would be passed over here unless HighestSyntaxCharacter is raised too. A letter leaves at this
  // line; a '.' lies below the limit and is compared with each syntax character.
  if (character > HighestSyntaxCharacter) {
    return false;
  }
  for (UINTN i = 0; syntax[i] != 0; ++i) {
    if (character == syntax[i]) {
      return true;
    }
  }
  return false;
}

// Scans the ASCII text in bytes [offset, end) up to its zero byte, the part
// a routine prints; *next is the offset after that zero byte, or end.
bool AsciiHoldsSyntax(const UINT8* bytes, UINTN offset, UINTN end, UINTN* next) {
  for (UINTN i = offset; i < end; ++i) {
    // The zero byte ends the scan before the syntax test, so a comma behind the terminator does
    // not matter: it would not be printed.
    if (bytes[i] == 0) {
      *next = i + 1;
      return false;
    }
    // On a hit *next is not set. The callers stop at the first true result and so do not use it.
    if (IsSyntaxCharacter(bytes[i], ArgumentSyntax)) {
      return true;
    }
  }
  *next = end;
  return false;
}

// The same for a CHAR16 text of whole characters in [offset, end).
bool WideHoldsSyntax(const UINT8* bytes, UINTN offset, UINTN end, const CHAR16* syntax) {
  for (UINTN i = offset; i + sizeof(CHAR16) <= end; i += sizeof(CHAR16)) {
    const UINT16 character = ReadUnaligned16(bytes + i);
    // As with ASCII texts, whatever follows the terminator is ignored; a text without one is
    // scanned up to its last whole character.
    if (character == 0) {
      return false;
    }
    if (IsSyntaxCharacter(character, syntax)) {
      return true;
    }
  }
  return false;
}

} // namespace

bool NodeTextNeedsGenericForm(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row) {
  const UINT8* bytes = NodeBytes(node);
  const UINTN length = NodeLength(node);
  UINTN next = 0;
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a new NodeTextCheck is added. The switch in NodeMeetsFormatterLimit needs the new case as
  // well.
  switch (NodeFormatterLimitTable[row].TextCheck) {
  case NodeTextNone:
    return false;
  case NodeTextAcpiExStrings:
    // The three strings lie one behind the other without stored offsets, so each scan starts where
    // the one before it ended. With HIDSTR at offset 16 holding "AB" and its zero byte, next
    // becomes 19 and UIDSTR is scanned from there. The || keeps this order and stops at the first
    // hit.
    return AsciiHoldsSyntax(bytes, AcpiExNode::HIDSTR.Offset, length, &next) ||
           AsciiHoldsSyntax(bytes, next, length, &next) ||
           AsciiHoldsSyntax(bytes, next, length, &next);
  case NodeTextIscsiName:
    return AsciiHoldsSyntax(bytes, iSCSINode::TargetName.Offset, length, &next);
  case NodeTextBbsDescription:
    return AsciiHoldsSyntax(bytes, BBSNode::DescriptionString.Offset, length, &next);
  // A URI may itself contain commas or parentheses. Printed as it stands, such a text would be
  // split into several arguments or end the node early when parsed.
  case NodeTextUri:
    return AsciiHoldsSyntax(bytes, UriNode::Uri.Offset, length, &next);
  case NodeTextWiFiSsid:
    // The scan ends with the field, not with the node, because the Ssid has a fixed size and a
    // node may be longer than its minimum. The length must already have been checked against the
    // row's minimum, as this end does not depend on it.
    return AsciiHoldsSyntax(bytes, WiFiNode::Ssid.Offset, WiFiNode::Ssid.End(), &next);
  case NodeTextFilePathName:
    // The name is printed without Name(...) around it, so the path separators matter: "a/b" would
    // parse back as two nodes. A name such as \EFI\BOOT holds none of these characters and keeps
    // its plain form.
    return WideHoldsSyntax(bytes, FilePathNode::PathName.Offset, length, FilePathSyntax);
  case NodeTextUsbWwidSerial:
    return WideHoldsSyntax(bytes, UsbWwidNode::SerialNumber.Offset, length, ArgumentSyntax);
  }
  return false;
}

// The row must be a real one, below NodeFormatterCount, since it indexes the limit table directly;
// NodeFormatterFor returns before this call when the lookup finds no row.
bool NodeMeetsFormatterLimit(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row) {
  const NodeFormatterLimit& limit = NodeFormatterLimitTable[row];
  const UINTN length = NodeLength(node);
  if (length < limit.MinimumLength) {
    return false;
  }
  const UINT8* bytes = NodeBytes(node);
  UINTN next = 0;
  switch (limit.TextCheck) {
  // For these kinds the length alone decides. Their text may run to the end of its field, so a
  // missing zero byte is no reason to refuse the node.
  case NodeTextNone:
  case NodeTextUri:
  case NodeTextWiFiSsid:
  case NodeTextUsbWwidSerial:
    return true;
  case NodeTextAcpiExStrings:
    // Each call hands the offset behind its zero byte to the next one, and && stops at the first
    // string without an end, before an unset next could be used. Three empty strings at offset 16
    // move next to 17, 18 and 19, so a length of 19 is enough.
    return NodeAsciiEndsBefore(bytes, AcpiExNode::HIDSTR.Offset, length, &next) &&
           NodeAsciiEndsBefore(bytes, next, length, &next) &&
           NodeAsciiEndsBefore(bytes, next, length, &next);
  case NodeTextIscsiName:
    return NodeAsciiEndsBefore(bytes, iSCSINode::TargetName.Offset, length, &next);
  case NodeTextBbsDescription:
    return NodeAsciiEndsBefore(bytes, BBSNode::DescriptionString.Offset, length, &next);
  case NodeTextFilePathName:
    return WideTextEndsBefore(bytes, FilePathNode::PathName.Offset, length);
  }
  // Reached only for a value outside the enumeration; refusing the node keeps its routine from
  // being called.
  return false;
}

// A node of type 1 and subtype 9 with the data bytes 0A FF becomes HardwarePath(9,0AFF). A node of
// type 9 and subtype 1 without data becomes Path(9,1).
void AppendGenericNode(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node) {
  const CHAR16* name = nullptr;
  for (UINTN i = 0; NodeTypeNameTable[i].Name != nullptr; ++i) {
    if (NodeTypeNameTable[i].Type == node->Type) {
      name = NodeTypeNameTable[i].Name;
      break;
    }
  }
  // The node's length must be at least that of its header; a smaller one would wrap to a huge
  // count here.
  const UINTN data = NodeLength(node) - RawNode::Data.Offset;
  // Path(255,255,<data>): the longest name and numbers, the data's digits.
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"HardwarePath(255,,)") + 2 * data);
  // Without room nothing is written, not even part of the node's text.
  if (out == nullptr) {
    return;
  }
  if (name != nullptr) {
    out = PutString(out, name);
    *out++ = u'(';
  } else {
    // No name stands for this type, so its number has to go into the text, or the type would be
    // lost when the text is parsed.
    out = PutText(out, u"Path(");
    out = PutUnsigned(out, node->Type);
    *out++ = u',';
  }
  out = PutUnsigned(out, node->SubType);
  // Without data the comma is left out too, so the text has no empty last argument.
  if (data != 0) {
    *out++ = u',';
    out = PutHexBytes(out, NodeAt(node, RawNode::Data), data);
  }
  *out++ = u')';
  // The Put writers know only the pointer they move, so the buffer has to be told here where the
  // text ends.
  EndNodeText(buffer, out);
}

bool NodeTextFieldsTakeRoutine(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row,
                               BOOLEAN displayOnly) {
  // The limits come first, so the syntax scan sees only nodes long enough for their row. With
  // displayOnly that scan is skipped: a file name such as "a,b" then goes to its routine, while
  // otherwise the node takes the generic form.
  return NodeMeetsFormatterLimit(node, row) &&
         (displayOnly || !NodeTextNeedsGenericForm(node, row));
}
