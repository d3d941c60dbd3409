/*
 * Turns the argument text of storage, bus and fixed-GUID vendor nodes into binary messaging nodes.
 * A typical routine cuts its text with successive NextArgument calls on one cursor, creates the
 * node, returns null if that fails, and then writes each value at its field's offset. Because the
 * cursor moves with every call, the order of the NextArgument calls is the order of the arguments
 * in the text, while the order of the writes is free. Nodes made only of numbers go through
 * ParseNumberFields, the two Fibre forms share ParseFibreNode, and both SAS forms share
 * ParseSasTopology. The routines keep no state between calls.
 */
#include "lib/memory/Unaligned.h"
#include "lib/text/NumberParse.h"
#include "tests/devpath/legacy/Legacy.h"
#include "uefi/DevicePathGuids.h"

namespace legacy {
// Messaging nodes (type 3) for storage and bus devices, and the vendor-defined
// messaging nodes for terminals, flow control, SAS and the debug port.

namespace {

// ParseSata stores this when the port multiplier argument is left empty.
constexpr UINT16 DirectlyAttached = 0xFFFF;

constexpr KeywordValue ChannelKeywords[] = {{u"Primary", 0}, {u"Secondary", 1}};
constexpr KeywordValue DriveKeywords[] = {{u"Master", 0}, {u"Slave", 1}};
constexpr KeywordValue FlowControlKeywords[] = {{u"XonXoff", 2}, {u"Hardware", 1}};
// ParseSasTopology shifts these values into bit 5 of the topology word, and those of the next
// table into bit 6.
constexpr KeywordValue SasLocationKeywords[] = {{u"External", 1}, {u"Internal", 0}};
constexpr KeywordValue SasConnectionKeywords[] = {{u"Expanded", 1}, {u"Direct", 0}};

// A keyword's value, or the argument's number when it is no keyword.
template <UINTN Count>
UINT64 KeywordOrNumber(const CHAR16* text, const KeywordValue (&table)[Count]) {
  // Has no value until LookUpKeyword succeeds, so it is read only in the branch where a keyword
  // matched. With ChannelKeywords, "Secondary" gives 1, and "5" falls through to ArgToNumber and
  // gives 5. The result is a full 64-bit number, which callers cut down to the width of their
  // field.
  UINT64 value;
  return LookUpKeyword(text, table, &value) ? value : ArgToNumber(text);
}

// Writes the GUID and nothing else. The length has to cover whatever the caller stores behind the
// GUID, and a null result is passed on, so a caller that adds fields must test for it first.
EFI_DEVICE_PATH_PROTOCOL* NewFixedVendorNode(const EFI_GUID& guid, UINT16 length) {
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(VenMsgNode::Type, VenMsgNode::SubType, length);
  if (node != nullptr) {
    StoreGuid(NodeAt(node, VenMsgNode::VendorGuid), guid);
  }
  return node;
}

// Fibre and FibreEx (the same layout): WWN and Lun as 64-bit numbers,
// big-endian for FibreEx.
EFI_DEVICE_PATH_PROTOCOL* ParseFibreNode(CHAR16* text, UINT8 subType, bool bigEndian) {
  CHAR16* cursor = text;
  const CHAR16* wwnText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(FibreNode::Type, subType, FibreNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  if (bigEndian) {
    // On this path a WWN of 0x0102030405060708 is laid down as the bytes 01 02 and so on to 08,
    // whatever the byte order of the processor.
    WriteBigEndian64(NodeAt(node, FibreExNode::WWN), ArgToNumber(wwnText));
    WriteBigEndian64(NodeAt(node, FibreExNode::Lun), ArgToNumber(lunText));
  } else {
    NodeWrite(node, FibreNode::WWN, ArgToNumber(wwnText));
    NodeWrite(node, FibreNode::Lun, ArgToNumber(lunText));
  }
  return node;
}

// A number field of a node, for ParseNumberFields.
struct NumberField {
  UINT16 Offset;
  UINT16 Width;
};

// Drops the field's value type and keeps only offset and width, so that fields of different types
// fit in one NumberField array. Being constexpr, it lets the callers build those arrays at compile
// time.
template <typename T>
constexpr NumberField Number(NodeField<T> field) {
  return {field.Offset, field.Width};
}

// Nodes whose arguments are all numbers, one field per argument in order;
// each field is 1, 2, 4 or 8 bytes wide.
template <UINTN Count>
EFI_DEVICE_PATH_PROTOCOL* ParseNumberFields(CHAR16* text, UINT8 subType, UINT16 length,
                                            const NumberField (&fields)[Count]) {
  CHAR16* cursor = text;
  // The array passed in fixes how many arguments are read: two fields mean two NextArgument calls,
  // and text behind them is ignored.
  const CHAR16* arguments[Count];
  for (UINTN i = 0; i < Count; ++i) {
    arguments[i] = NextArgument(&cursor);
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, subType, length);
  if (node == nullptr) {
    return nullptr;
  }
  for (UINTN i = 0; i < Count; ++i) {
    // The value is cut to the field's width without an error: 0x12345 for a 2-byte field is stored
    // as 0x2345.
    const UINT64 value = ArgToNumber(arguments[i]);
    // Offsets count bytes from the start of the node, header included. A field need not sit on its
    // natural boundary, hence the unaligned stores below.
    UINT8* field = NodeBytes(node) + fields[i].Offset;
    switch (fields[i].Width) {
    case 1:
      *field = Low8(value);
      break;
    case 2:
      WriteUnaligned16(field, Low16(value));
      break;
    case 4:
      WriteUnaligned32(field, Low32(value));
      break;
    // Any width other than 1, 2 or 4 ends up here and writes eight bytes, so a field of another
    // size, such as a 6-byte address, must not be listed.
    default:
      WriteUnaligned64(field, value);
      break;
    }
  }
  return node;
}

} // namespace

// Channel and drive accept a keyword or a number, the Lun only a number. "Primary,Slave,0" and
// "0,1,0" therefore give the same node: channel 0, drive 1, Lun 0.
EFI_DEVICE_PATH_PROTOCOL* ParseAta(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* channelText = NextArgument(&cursor);
  const CHAR16* driveText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(AtaNode::Type, AtaNode::SubType, AtaNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, AtaNode::PrimarySecondary, Low8(KeywordOrNumber(channelText, ChannelKeywords)));
  NodeWrite(node, AtaNode::SlaveMaster, Low8(KeywordOrNumber(driveText, DriveKeywords)));
  NodeWrite(node, AtaNode::Lun, Low16(ArgToNumber(lunText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseScsi(CHAR16* text) {
  // The array order is the argument order: the first argument goes to Pun and the second to Lun,
  // wherever the fields lie in the node.
  constexpr NumberField fields[] = {Number(ScsiNode::Pun), Number(ScsiNode::Lun)};
  return ParseNumberFields(text, ScsiNode::SubType, ScsiNode::Length, fields);
}

EFI_DEVICE_PATH_PROTOCOL* ParseFibre(CHAR16* text) {
  return ParseFibreNode(text, FibreNode::SubType, false);
}
// Differs from ParseFibre in the subtype and in the byte order of both numbers.
EFI_DEVICE_PATH_PROTOCOL* ParseFibreEx(CHAR16* text) {
  return ParseFibreNode(text, FibreExNode::SubType, true);
}

// Reads its argument with HexTextValue instead of ArgToNumber, so the text 10 is stored as 16.
EFI_DEVICE_PATH_PROTOCOL* ParseI1394(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* guidText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(I1394Node::Type, I1394Node::SubType, I1394Node::Length);
  if (node == nullptr) {
    return nullptr;
  }
  // The 1394 GUID is always hexadecimal, with or without the 0x prefix.
  NodeWrite(node, I1394Node::Guid, HexTextValue(guidText));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUSB(CHAR16* text) {
  constexpr NumberField fields[] = {Number(USBNode::ParentPortNumber),
                                    Number(USBNode::InterfaceNumber)};
  return ParseNumberFields(text, USBNode::SubType, USBNode::Length, fields);
}

EFI_DEVICE_PATH_PROTOCOL* ParseI2O(CHAR16* text) {
  constexpr NumberField fields[] = {Number(I2ONode::Tid)};
  return ParseNumberFields(text, I2ONode::SubType, I2ONode::Length, fields);
}

// The second argument is GUID text and goes through StoreGuidText, not through the number
// conversion. Of the numbers, the flags keep their low 32 bits, and the three identifiers keep all
// 64.
EFI_DEVICE_PATH_PROTOCOL* ParseInfiniband(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* flagsText = NextArgument(&cursor);
  const CHAR16* portGidText = NextArgument(&cursor);
  const CHAR16* serviceText = NextArgument(&cursor);
  const CHAR16* targetPortText = NextArgument(&cursor);
  const CHAR16* deviceText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewNode(InfinibandNode::Type, InfinibandNode::SubType, InfinibandNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, InfinibandNode::ResourceFlags, Low32(ArgToNumber(flagsText)));
  StoreGuidText(NodeAt(node, InfinibandNode::PortGid), portGidText);
  NodeWrite(node, InfinibandNode::ServiceId, ArgToNumber(serviceText));
  NodeWrite(node, InfinibandNode::TargetPortId, ArgToNumber(targetPortText));
  NodeWrite(node, InfinibandNode::DeviceId, ArgToNumber(deviceText));
  return node;
}

// Here the text goes to ParseVendorNode, whereas the routines below supply a GUID of their own.
EFI_DEVICE_PATH_PROTOCOL* ParseVenMsg(CHAR16* text) {
  return ParseVendorNode(text, VenMsgNode::Type, VenMsgNode::SubType);
}

// The terminal and debug-port nodes take no arguments.
EFI_DEVICE_PATH_PROTOCOL* ParseVenPcAnsi(CHAR16*) {
  return NewFixedVendorNode(PcAnsiGuid, VenMsgNode::MinimumLength);
}
// From ParseVenPcAnsi to ParseDebugPort the type, subtype and length are the same, so the GUID
// alone tells these nodes apart.
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100(CHAR16*) {
  return NewFixedVendorNode(Vt100Guid, VenMsgNode::MinimumLength);
}
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100Plus(CHAR16*) {
  return NewFixedVendorNode(Vt100PlusGuid, VenMsgNode::MinimumLength);
}
EFI_DEVICE_PATH_PROTOCOL* ParseVenUtf8(CHAR16*) {
  return NewFixedVendorNode(VtUtf8Guid, VenMsgNode::MinimumLength);
}
EFI_DEVICE_PATH_PROTOCOL* ParseDebugPort(CHAR16*) {
  return NewFixedVendorNode(DebugPortGuid, VenMsgNode::MinimumLength);
}

EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrl(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* mapText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewFixedVendorNode(UartFlowControlGuid, UartFlowCtrlNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  // Only the keywords count: a number gives no flow control.
  UINT64 map = 0;
  // The result of the lookup is dropped, which relies on map keeping its 0 when no keyword
  // matches. "Hardware" stores 1, "XonXoff" stores 2, and the text "2" stores 0.
  LookUpKeyword(mapText, FlowControlKeywords, &map);
  NodeWrite(node, UartFlowCtrlNode::FlowControlMap, Low32(map));
  return node;
}

// Packs four arguments into the topology word used by ParseSAS and ParseSasEx. The low four bits
// are 1 without a drive bay and 2 with one, bit 4 marks SATA, bit 5 is the location, bits 6 and 7
// are the connection, and the high byte is the bay less one. "SATA", "External", "Direct" and bay
// 3 give 0x0202, then 0x0212, then 0x0232.
UINT16 ParseSasTopology(const CHAR16* deviceType, const CHAR16* location, const CHAR16* connection,
                        const CHAR16* driveBay) {
  // Location, connection and bay are not looked at in this case.
  if (ArgumentIs(deviceType, u"NoTopology")) {
    return 0;
  }
  const bool sata = ArgumentIs(deviceType, u"SATA");
  if (!sata && !ArgumentIs(deviceType, u"SAS")) {
    // A device type that is no keyword is itself the whole topology word, and the other three
    // arguments are ignored: 0x1234 comes back as 0x1234.
    return Low16(ArgToNumber(deviceType));
  }
  const UINT16 bay = Low16(ArgToNumber(driveBay));
  // Bays count from 1 in the text and from 0 in the node: bay 1 gives 0x0002 and bay 256 gives
  // 0xFF02. Bay 0 means none and leaves the high byte clear; without that case, bay - 1 would turn
  // it into 0xFF. Only the low byte of bay - 1 is kept, so bay 257 gives the same word as bay 1.
  UINT16 topology = bay == 0 ? 0x0001 : static_cast<UINT16>((Low8(bay - 1) << 8) | 0x0002);
  if (sata) {
    topology |= 0x0010;
  }
  topology |= static_cast<UINT16>((KeywordOrNumber(location, SasLocationKeywords) & 0x1) << 5);
  // The mask is two bits wide although the keywords reach only 1, so a number can also select 2 or
  // 3. A connection of 2 sets 0x0080.
  topology |= static_cast<UINT16>((KeywordOrNumber(connection, SasConnectionKeywords) & 0x3) << 6);
  return topology;
}

// The reserved value is the eighth and last argument in the text. Address and Lun are written with
// NodeWrite here, not big-endian as in ParseSasEx.
EFI_DEVICE_PATH_PROTOCOL* ParseSAS(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* addressText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  const CHAR16* portText = NextArgument(&cursor);
  const CHAR16* deviceTypeText = NextArgument(&cursor);
  const CHAR16* locationText = NextArgument(&cursor);
  const CHAR16* connectionText = NextArgument(&cursor);
  const CHAR16* driveBayText = NextArgument(&cursor);
  const CHAR16* reservedText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewFixedVendorNode(SasGuid, SASNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, SASNode::Reserved, Low32(ArgToNumber(reservedText)));
  NodeWrite(node, SASNode::SasAddress, ArgToNumber(addressText));
  NodeWrite(node, SASNode::Lun, ArgToNumber(lunText));
  NodeWrite(node, SASNode::DeviceTopology,
            ParseSasTopology(deviceTypeText, locationText, connectionText, driveBayText));
  NodeWrite(node, SASNode::RelativeTargetPort, Low16(ArgToNumber(portText)));
  return node;
}

// Takes the arguments of ParseSAS without the reserved one, and builds a node with its own subtype
// instead of a vendor GUID. Address and Lun are stored big-endian, but topology and port still go
// through NodeWrite.
EFI_DEVICE_PATH_PROTOCOL* ParseSasEx(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* addressText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  const CHAR16* portText = NextArgument(&cursor);
  const CHAR16* deviceTypeText = NextArgument(&cursor);
  const CHAR16* locationText = NextArgument(&cursor);
  const CHAR16* connectionText = NextArgument(&cursor);
  const CHAR16* driveBayText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(SasExNode::Type, SasExNode::SubType, SasExNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  WriteBigEndian64(NodeAt(node, SasExNode::SasAddress), ArgToNumber(addressText));
  WriteBigEndian64(NodeAt(node, SasExNode::Lun), ArgToNumber(lunText));
  NodeWrite(node, SasExNode::DeviceTopology,
            ParseSasTopology(deviceTypeText, locationText, connectionText, driveBayText));
  NodeWrite(node, SasExNode::RelativeTargetPort, Low16(ArgToNumber(portText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseNVMe(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* namespaceText = NextArgument(&cursor);
  CHAR16* euiText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(NVMeNode::Type, NVMeNode::SubType, NVMeNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, NVMeNode::NamespaceId, Low32(ArgToNumber(namespaceText)));
  // The first hyphen-separated piece is the most significant byte of the
  // little-endian 64-bit field; every piece is hexadecimal.
  UINT8* eui = NodeAt(node, NVMeNode::Eui64);
  CHAR16* pieces = euiText;
  // Fills the field from its last byte down: in "00-11-22-33-44-55-66-77" the leading 00 goes to
  // eui[7] and the final 77 to eui[0]. The loop runs once per byte of the field, however many
  // pieces the text holds.
  for (UINTN k = 0; k < NVMeNode::Eui64.Width; ++k) {
    // Starts at 0 for each piece, so a piece that yields no number cannot repeat the byte before
    // it.
    UINT64 value = 0;
    ParseHexText(NextPiece(&pieces, u'-'), nullptr, &value);
    eui[NVMeNode::Eui64.Width - 1 - k] = Low8(value);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUFS(CHAR16* text) {
  constexpr NumberField fields[] = {Number(UFSNode::Pun), Number(UFSNode::Lun)};
  return ParseNumberFields(text, UFSNode::SubType, UFSNode::Length, fields);
}

EFI_DEVICE_PATH_PROTOCOL* ParseSD(CHAR16* text) {
  constexpr NumberField fields[] = {Number(SDNode::SlotNumber)};
  return ParseNumberFields(text, SDNode::SubType, SDNode::Length, fields);
}

// Takes a single slot number like ParseSD, with the subtype, length and field taken from eMMCNode.
EFI_DEVICE_PATH_PROTOCOL* ParseeMMC(CHAR16* text) {
  constexpr NumberField fields[] = {Number(eMMCNode::SlotNumber)};
  return ParseNumberFields(text, eMMCNode::SubType, eMMCNode::Length, fields);
}

// The port multiplier argument is tested as text before it is converted, which keeps an empty
// argument apart from a typed 0: "1,,0" stores 0xFFFF and "1,0,0" stores 0.
EFI_DEVICE_PATH_PROTOCOL* ParseSata(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* hbaPortText = NextArgument(&cursor);
  const CHAR16* multiplierText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(SataNode::Type, SataNode::SubType, SataNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, SataNode::HbaPortNumber, Low16(ArgToNumber(hbaPortText)));
  // An empty port multiplier port means the device is attached directly.
  NodeWrite(node, SataNode::PortMultiplierPortNumber,
            multiplierText[0] == 0 ? DirectlyAttached : Low16(ArgToNumber(multiplierText)));
  NodeWrite(node, SataNode::Lun, Low16(ArgToNumber(lunText)));
  return node;
}

} // namespace legacy
