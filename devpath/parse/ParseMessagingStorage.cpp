// Messaging nodes (type 3) for storage and bus devices, and the vendor-defined
// messaging nodes for terminals, flow control, SAS and the debug port.
#include "devpath/parse/NodeParse.h"
#include "devpath/parse/NodeParsers.h"
#include "devpath/parse/NodeText.h"
#include "lib/memory/Unaligned.h"
#include "lib/text/NumberParse.h"
#include "uefi/DevicePathGuids.h"

namespace {

constexpr UINT8 VendorSubType = 10;

constexpr KeywordValue ChannelKeywords[] = {{u"Primary", 0}, {u"Secondary", 1}};
constexpr KeywordValue DriveKeywords[] = {{u"Master", 0}, {u"Slave", 1}};
constexpr KeywordValue FlowControlKeywords[] = {{u"XonXoff", 2}, {u"Hardware", 1}};
constexpr KeywordValue SasLocationKeywords[] = {{u"External", 1}, {u"Internal", 0}};
constexpr KeywordValue SasConnectionKeywords[] = {{u"Expanded", 1}, {u"Direct", 0}};

// A keyword's value, or the argument's number when it is no keyword.
template <UINTN Count>
UINT64 KeywordOrNumber(const CHAR16* text, const KeywordValue (&table)[Count]) {
  UINT64 value;
  return LookUpKeyword(text, table, &value) ? value : ArgToNumber(text);
}

EFI_DEVICE_PATH_PROTOCOL* NewFixedVendorNode(const EFI_GUID& guid, UINT16 length) {
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, VendorSubType, length);
  if (node != nullptr) {
    StoreGuid(NodeBytes(node) + 4, guid);
  }
  return node;
}

// Fibre and FibreEx: WWN and Lun as 64-bit numbers, big-endian for FibreEx.
EFI_DEVICE_PATH_PROTOCOL* ParseFibreNode(CHAR16* text, UINT8 subType, bool bigEndian) {
  CHAR16* cursor = text;
  const CHAR16* wwnText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, subType, 24);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  if (bigEndian) {
    WriteBigEndian64(bytes + 8, ArgToNumber(wwnText));
    WriteBigEndian64(bytes + 16, ArgToNumber(lunText));
  } else {
    ArgToNumber64(wwnText, bytes + 8);
    ArgToNumber64(lunText, bytes + 16);
  }
  return node;
}

// Nodes whose arguments are numbers stored one after another: each field has
// its width in bytes (1, 2, 4 or 8), starting at offset 4.
template <UINTN Count>
EFI_DEVICE_PATH_PROTOCOL* ParseNumberFields(CHAR16* text, UINT8 subType,
                                            const UINT8 (&widths)[Count]) {
  CHAR16* cursor = text;
  const CHAR16* arguments[Count];
  UINTN length = DEVICE_PATH_HEADER_LENGTH;
  for (UINTN i = 0; i < Count; ++i) {
    arguments[i] = NextArgument(&cursor);
    length += widths[i];
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewSizedNode(MESSAGING_DEVICE_PATH, subType, length);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* field = NodeBytes(node) + DEVICE_PATH_HEADER_LENGTH;
  for (UINTN i = 0; i < Count; ++i) {
    const UINT64 value = ArgToNumber(arguments[i]);
    switch (widths[i]) {
    case 1:
      *field = Low8(value);
      break;
    case 2:
      WriteUnaligned16(field, Low16(value));
      break;
    case 4:
      WriteUnaligned32(field, Low32(value));
      break;
    default:
      WriteUnaligned64(field, value);
      break;
    }
    field += widths[i];
  }
  return node;
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseAta(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* channelText = NextArgument(&cursor);
  const CHAR16* driveText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 1, 8);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  bytes[4] = Low8(KeywordOrNumber(channelText, ChannelKeywords));
  bytes[5] = Low8(KeywordOrNumber(driveText, DriveKeywords));
  WriteUnaligned16(bytes + 6, Low16(ArgToNumber(lunText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseScsi(CHAR16* text) {
  constexpr UINT8 widths[] = {2, 2};
  return ParseNumberFields(text, 2, widths);
}

EFI_DEVICE_PATH_PROTOCOL* ParseFibre(CHAR16* text) {
  return ParseFibreNode(text, 3, false);
}
EFI_DEVICE_PATH_PROTOCOL* ParseFibreEx(CHAR16* text) {
  return ParseFibreNode(text, 21, true);
}

EFI_DEVICE_PATH_PROTOCOL* ParseI1394(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* guidText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 4, 16);
  if (node == nullptr) {
    return nullptr;
  }
  // The 1394 GUID is always hexadecimal, with or without the 0x prefix.
  WriteUnaligned64(NodeBytes(node) + 8, HexTextValue(guidText));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUSB(CHAR16* text) {
  constexpr UINT8 widths[] = {1, 1};
  return ParseNumberFields(text, 5, widths);
}

EFI_DEVICE_PATH_PROTOCOL* ParseI2O(CHAR16* text) {
  constexpr UINT8 widths[] = {4};
  return ParseNumberFields(text, 6, widths);
}

EFI_DEVICE_PATH_PROTOCOL* ParseInfiniband(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* flagsText = NextArgument(&cursor);
  const CHAR16* portGidText = NextArgument(&cursor);
  const CHAR16* serviceText = NextArgument(&cursor);
  const CHAR16* targetPortText = NextArgument(&cursor);
  const CHAR16* deviceText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 9, 48);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  WriteUnaligned32(bytes + 4, Low32(ArgToNumber(flagsText)));
  StoreGuidText(bytes + 8, portGidText);
  ArgToNumber64(serviceText, bytes + 24);
  ArgToNumber64(targetPortText, bytes + 32);
  ArgToNumber64(deviceText, bytes + 40);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenMsg(CHAR16* text) {
  return ParseVendorNode(text, MESSAGING_DEVICE_PATH, VendorSubType);
}

// The terminal and debug-port nodes take no arguments.
EFI_DEVICE_PATH_PROTOCOL* ParseVenPcAnsi(CHAR16*) {
  return NewFixedVendorNode(PcAnsiGuid, 20);
}
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100(CHAR16*) {
  return NewFixedVendorNode(Vt100Guid, 20);
}
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100Plus(CHAR16*) {
  return NewFixedVendorNode(Vt100PlusGuid, 20);
}
EFI_DEVICE_PATH_PROTOCOL* ParseVenUtf8(CHAR16*) {
  return NewFixedVendorNode(VtUtf8Guid, 20);
}
EFI_DEVICE_PATH_PROTOCOL* ParseDebugPort(CHAR16*) {
  return NewFixedVendorNode(DebugPortGuid, 20);
}

EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrl(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* mapText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewFixedVendorNode(UartFlowControlGuid, 24);
  if (node == nullptr) {
    return nullptr;
  }
  // Only the keywords count: a number gives no flow control.
  UINT64 map = 0;
  LookUpKeyword(mapText, FlowControlKeywords, &map);
  WriteUnaligned32(NodeBytes(node) + 20, Low32(map));
  return node;
}

UINT16 ParseSasTopology(const CHAR16* deviceType, const CHAR16* location, const CHAR16* connection,
                        const CHAR16* driveBay) {
  if (ArgumentIs(deviceType, u"NoTopology")) {
    return 0;
  }
  const bool sata = ArgumentIs(deviceType, u"SATA");
  if (!sata && !ArgumentIs(deviceType, u"SAS")) {
    return Low16(ArgToNumber(deviceType));
  }
  const UINT16 bay = Low16(ArgToNumber(driveBay));
  UINT16 topology = bay == 0 ? 0x0001 : static_cast<UINT16>((Low8(bay - 1) << 8) | 0x0002);
  if (sata) {
    topology |= 0x0010;
  }
  topology |= static_cast<UINT16>((KeywordOrNumber(location, SasLocationKeywords) & 0x1) << 5);
  topology |= static_cast<UINT16>((KeywordOrNumber(connection, SasConnectionKeywords) & 0x3) << 6);
  return topology;
}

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
  EFI_DEVICE_PATH_PROTOCOL* node = NewFixedVendorNode(SasGuid, 44);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  WriteUnaligned32(bytes + 20, Low32(ArgToNumber(reservedText)));
  ArgToNumber64(addressText, bytes + 24);
  ArgToNumber64(lunText, bytes + 32);
  WriteUnaligned16(bytes + 40,
                   ParseSasTopology(deviceTypeText, locationText, connectionText, driveBayText));
  WriteUnaligned16(bytes + 42, Low16(ArgToNumber(portText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseSasEx(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* addressText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  const CHAR16* portText = NextArgument(&cursor);
  const CHAR16* deviceTypeText = NextArgument(&cursor);
  const CHAR16* locationText = NextArgument(&cursor);
  const CHAR16* connectionText = NextArgument(&cursor);
  const CHAR16* driveBayText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 22, 24);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  WriteBigEndian64(bytes + 4, ArgToNumber(addressText));
  WriteBigEndian64(bytes + 12, ArgToNumber(lunText));
  WriteUnaligned16(bytes + 20,
                   ParseSasTopology(deviceTypeText, locationText, connectionText, driveBayText));
  WriteUnaligned16(bytes + 22, Low16(ArgToNumber(portText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseNVMe(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* namespaceText = NextArgument(&cursor);
  CHAR16* euiText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 23, 16);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  WriteUnaligned32(bytes + 4, Low32(ArgToNumber(namespaceText)));
  // The first hyphen-separated piece is the most significant byte of the
  // little-endian 64-bit field; every piece is hexadecimal.
  CHAR16* pieces = euiText;
  for (UINTN k = 0; k < 8; ++k) {
    UINT64 value = 0;
    ParseHexText(NextPiece(&pieces, u'-'), nullptr, &value);
    bytes[15 - k] = Low8(value);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUFS(CHAR16* text) {
  constexpr UINT8 widths[] = {1, 1};
  return ParseNumberFields(text, 25, widths);
}

EFI_DEVICE_PATH_PROTOCOL* ParseSD(CHAR16* text) {
  constexpr UINT8 widths[] = {1};
  return ParseNumberFields(text, 26, widths);
}

EFI_DEVICE_PATH_PROTOCOL* ParseeMMC(CHAR16* text) {
  constexpr UINT8 widths[] = {1};
  return ParseNumberFields(text, 29, widths);
}

EFI_DEVICE_PATH_PROTOCOL* ParseSata(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* hbaPortText = NextArgument(&cursor);
  const CHAR16* multiplierText = NextArgument(&cursor);
  const CHAR16* lunText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MESSAGING_DEVICE_PATH, 18, 10);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  WriteUnaligned16(bytes + 4, Low16(ArgToNumber(hbaPortText)));
  // An empty port multiplier port means the device is attached directly.
  WriteUnaligned16(bytes + 6, multiplierText[0] == 0 ? 0xFFFF : Low16(ArgToNumber(multiplierText)));
  WriteUnaligned16(bytes + 8, Low16(ArgToNumber(lunText)));
  return node;
}
