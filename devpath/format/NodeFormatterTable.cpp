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

namespace {

// The first formatter row without a layout row, or NodeFormatterCount.
constexpr UINTN FirstRowWithoutLayout() {
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    const NodeFormatterEntry& entry = NodeFormatterTable[row];
    if (NodeLayoutRow(entry.Type, entry.SubType) == NodeLayoutCount) {
      return row;
    }
  }
  return NodeFormatterCount;
}

// The first layout row without a formatter row, or NodeLayoutCount.
constexpr UINTN FirstLayoutWithoutRow() {
  for (UINTN layout = 0; layout < NodeLayoutCount; ++layout) {
    bool found = false;
    for (UINTN row = 0; row < NodeFormatterCount; ++row) {
      found = found || (NodeFormatterTable[row].Type == NodeLayoutTable[layout].Type &&
                        NodeFormatterTable[row].SubType == NodeLayoutTable[layout].SubType);
    }
    if (!found) {
      return layout;
    }
  }
  return NodeLayoutCount;
}

} // namespace

static_assert(NodeFormatterTable[NodeFormatterCount].Routine == nullptr,
              "NodeFormatterTable ends with its all-zero entry");
static_assert(FirstRowWithoutLayout() == NodeFormatterCount,
              "each NodeFormatterTable row has its node kind's row in NodeLayoutTable");
static_assert(FirstLayoutWithoutRow() == NodeLayoutCount,
              "each NodeLayoutTable row has its format routine in NodeFormatterTable");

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
  for (auto& type : index.Row) {
    for (UINT8& row : type) {
      row = NoNodeFormatter;
    }
  }
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    const NodeFormatterEntry& entry = NodeFormatterTable[row];
    UINT8& slot = index.Row[NodeFormatterTypeSlot(entry.Type)][entry.SubType];
    if (slot == NoNodeFormatter) {
      slot = static_cast<UINT8>(row);
    }
  }
  return index;
}

constexpr bool EveryRowIsIndexed() {
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    if (NodeFormatterTypeSlot(NodeFormatterTable[row].Type) == 0) {
      return false;
    }
  }
  return true;
}
static_assert(EveryRowIsIndexed(), "a formatter row's type lies outside the row index");

constexpr NodeFormatterShapeTable BuildRowShapes() {
  NodeFormatterShapeTable shapes{};
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    const NodeFormatterEntry& entry = NodeFormatterTable[row];
    shapes.Shape[row] = NodeLayoutTable[NodeLayoutRow(entry.Type, entry.SubType)];
  }
  return shapes;
}

} // namespace

constexpr NodeFormatterRowIndex NodeFormatterRows = BuildFormatterRowIndex();
constexpr NodeFormatterShapeTable NodeFormatterShapes = BuildRowShapes();

namespace {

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

} // namespace

bool NodeTextFieldsTakeRoutine(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row,
                               BOOLEAN displayOnly) {
  const NodeTextField& field = NodeFormatterShapes.Shape[row].Text;
  const UINT8* bytes = NodeBytes(node);
  const UINTN unit = field.Encoding == NodeTextEncoding::Ucs2 ? sizeof(CHAR16) : 1;
  const UINTN end =
      field.End == NodeTextEnd::FixedWidth ? field.Offset + field.Width : NodeLength(node);
  const CHAR16* syntax = field.Bare ? FilePathSyntax : ArgumentSyntax;
  UINTN at = field.Offset;
  for (UINTN text = 0; text < field.Count; ++text) {
    bool ended = false;
    for (; at + unit <= end; at += unit) {
      const UINT16 character = unit == 1 ? bytes[at] : ReadUnaligned16(bytes + at);
      if (character == 0) {
        ended = true;
        at += unit;
        break;
      }
      if (!displayOnly && IsSyntaxCharacter(character, syntax)) {
        return false;
      }
    }
    if (!ended && field.End == NodeTextEnd::Zero) {
      return false;
    }
  }
  return true;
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
