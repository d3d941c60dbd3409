/*
 * Turns the argument text of a single device path node into a newly allocated binary node, for the
 * raw-data, hardware and ACPI forms. A parser splits the text from left to right with
 * NextArgument, allocates the node, then converts the arguments into its fields; a failed
 * allocation returns null before anything is written. Nodes of variable length need their argument
 * lengths measured before the allocation. Thin wrappers fix a type, subtype or product number and
 * leave the work to a shared helper. No state is kept between calls, and bytes that no parser
 * writes rely on the new node being zeroed.
 */
#include "lib/memory/Pool.h"
#include "lib/memory/Unaligned.h"
#include "lib/text/HexBytes.h"
#include "lib/text/NumberParse.h"
#include "tests/devpath/legacy/Legacy.h"

namespace legacy {
// Generic raw-data nodes, hardware nodes (type 1) and ACPI nodes (type 2).

namespace {

// The low half of a HID whose three letters are PNP. P is 16 and N is 14 after masking with 0x1F,
// so 16 * 1024 + 14 * 32 + 16 = 16848 = 0x41D0, the same value PackEisaId computes.
constexpr UINT32 PnpEisaPrefix = 0x41D0;
// Used both to size the node and to step through it, so it has to match the four bytes
// WriteUnaligned32 stores.
constexpr UINTN AdrWidth = AcpiAdrNode::ADR.Width;

// Writes the low bytes of each character of text and a zero byte at output;
// returns the position after the zero.
UINT8* StoreZeroEndedBytes(UINT8* output, const CHAR16* text, UINTN count) {
  // The caller must have room for count + 1 bytes. The returned position lets strings be chained
  // without recomputing offsets.
  StoreTextBytes(output, text, count);
  output[count] = 0;
  return output + count + 1;
}

} // namespace

// Shared by the wrappers below, which supply the type. The text holds the subtype and then the
// data as hex digits, two for each byte.
EFI_DEVICE_PATH_PROTOCOL* ParseRawNode(UINT8 type, CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* subTypeText = NextArgument(&cursor);
  const CHAR16* dataText = NextArgument(&cursor);
  // Division rounds down, so an odd last digit is dropped: five digits give 2 bytes and only four
  // digits are converted. ParseVendorNode rounds up instead.
  const UINTN dataBytes = ArgumentLength(dataText) / 2;
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(type, Low8(ArgToNumber(subTypeText)), RawNode::Data.Offset + dataBytes);
  if (node == nullptr) {
    return nullptr;
  }
  ParseHexBytes(dataText, 2 * dataBytes, NodeAt(node, RawNode::Data), dataBytes);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePath(CHAR16* text) {
  CHAR16* cursor = text;
  const UINT8 type = Low8(ArgToNumber(NextArgument(&cursor)));
  // The cursor now stands after the type, so the rest of the text has the subtype and data layout
  // ParseRawNode expects.
  return ParseRawNode(type, cursor);
}

EFI_DEVICE_PATH_PROTOCOL* ParseHardwarePath(CHAR16* text) {
  return ParseRawNode(HARDWARE_DEVICE_PATH, text);
}
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPath(CHAR16* text) {
  return ParseRawNode(ACPI_DEVICE_PATH, text);
}
EFI_DEVICE_PATH_PROTOCOL* ParseMsg(CHAR16* text) {
  return ParseRawNode(MESSAGING_DEVICE_PATH, text);
}
EFI_DEVICE_PATH_PROTOCOL* ParseMediaPath(CHAR16* text) {
  return ParseRawNode(MEDIA_DEVICE_PATH, text);
}
EFI_DEVICE_PATH_PROTOCOL* ParseBbsPath(CHAR16* text) {
  return ParseRawNode(BBS_DEVICE_PATH, text);
}

// Builds a vendor node of the given type and subtype, a GUID followed by optional data. Empty data
// gives (0 + 1) / 2 = 0 bytes, so the node ends right after its GUID; four digits give (4 + 1) / 2
// = 2 bytes.
EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(CHAR16* text, UINT8 type, UINT8 subType) {
  CHAR16* cursor = text;
  const CHAR16* guidText = NextArgument(&cursor);
  const CHAR16* dataText = NextArgument(&cursor);
  // An odd digit count takes one byte more; its last pair then includes the
  // terminating zero, so the conversion fails and the data stays zero.
  const UINTN dataBytes = (ArgumentLength(dataText) + 1) / 2;
  EFI_DEVICE_PATH_PROTOCOL* node = NewSizedNode(type, subType, VendorNode::Data.Offset + dataBytes);
  if (node == nullptr) {
    return nullptr;
  }
  StoreGuidText(NodeAt(node, VendorNode::VendorGuid), guidText);
  ParseHexBytes(dataText, 2 * dataBytes, NodeAt(node, VendorNode::Data), dataBytes);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenHw(CHAR16* text) {
  return ParseVendorNode(text, VenHwNode::Type, VenHwNode::SubType);
}

// The text names the device before the function. Each value goes to its own field descriptor, so
// the order of the writes below does not matter.
EFI_DEVICE_PATH_PROTOCOL* ParsePci(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* deviceText = NextArgument(&cursor);
  const CHAR16* functionText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(PciNode::Type, PciNode::SubType, PciNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, PciNode::Function, Low8(ArgToNumber(functionText)));
  NodeWrite(node, PciNode::Device, Low8(ArgToNumber(deviceText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePcCard(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* functionText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewNode(PcCardNode::Type, PcCardNode::SubType, PcCardNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, PcCardNode::FunctionNumber, Low8(ArgToNumber(functionText)));
  return node;
}

// The memory type is narrowed to 32 bits, while both addresses keep the full 64-bit result of
// ArgToNumber.
EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMapped(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* memoryTypeText = NextArgument(&cursor);
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* endText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewNode(MemoryMappedNode::Type, MemoryMappedNode::SubType, MemoryMappedNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, MemoryMappedNode::MemoryType, Low32(ArgToNumber(memoryTypeText)));
  NodeWrite(node, MemoryMappedNode::StartAddress, ArgToNumber(startText));
  NodeWrite(node, MemoryMappedNode::EndAddress, ArgToNumber(endText));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseCtrl(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* controllerText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(CtrlNode::Type, CtrlNode::SubType, CtrlNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, CtrlNode::ControllerNumber, Low32(ArgToNumber(controllerText)));
  return node;
}

// The two arguments are read by different rules: an address written as 10 is stored as 16, while
// the interface type goes through ArgToNumber.
EFI_DEVICE_PATH_PROTOCOL* ParseBMC(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* interfaceText = NextArgument(&cursor);
  const CHAR16* addressText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(BMCNode::Type, BMCNode::SubType, BMCNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, BMCNode::InterfaceType, Low8(ArgToNumber(interfaceText)));
  // The base address is always hexadecimal, with or without the 0x prefix.
  NodeWrite(node, BMCNode::BaseAddress, HexTextValue(addressText));
  return node;
}

// Packs an ID such as PNP0A03 into 32 bits: three letters of five bits each in the low half, the
// hex product number in the high half. PNP gives 0x41D0 and 0A03 gives 0x0A030000, so the result
// is 0x0A0341D0.
UINT32 PackEisaId(const CHAR16* text) {
  UINT32 letters[3] = {0, 0, 0};
  UINTN count = 0;
  while (count < 3 && text[count] != 0) {
    // The low five bits are the same for upper and lower case, so p and P both give 16.
    letters[count] = text[count] & 0x1F;
    ++count;
  }
  UINT64 product = 0;
  // With fewer than three characters, text + 3 would lie beyond the terminating zero, so the
  // product stays 0.
  if (count == 3) {
    ParseHexText(text + 3, nullptr, &product);
  }
  // The letters sum to at most 31 * 1024 + 31 * 32 + 31 = 32767, so they cannot carry into the
  // product half. The mask keeps only the low 16 bits of a longer product number.
  return letters[0] * 1024 + letters[1] * 32 + letters[2] +
         static_cast<UINT32>(product & 0xFFFF) * 65536;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpi(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* hidText = NextArgument(&cursor);
  const CHAR16* uidText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(AcpiNode::Type, AcpiNode::SubType, AcpiNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, AcpiNode::HID, PackEisaId(hidText));
  NodeWrite(node, AcpiNode::UID, Low32(ArgToNumber(uidText)));
  return node;
}

// Builds an ACPI node whose HID is fixed by the caller, so the text holds just the UID.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiWellKnown(CHAR16* text, UINT16 productNumber) {
  CHAR16* cursor = text;
  const CHAR16* uidText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(AcpiNode::Type, AcpiNode::SubType, AcpiNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  // The cast comes before the shift because a UINT16 would be promoted to a signed int, which a
  // product number of 0x8000 or more would overflow. 0x0A03 gives 0x0A0341D0, as PackEisaId does
  // for PNP0A03.
  NodeWrite(node, AcpiNode::HID, (static_cast<UINT32>(productNumber) << 16) | PnpEisaPrefix);
  NodeWrite(node, AcpiNode::UID, Low32(ArgToNumber(uidText)));
  return node;
}

// This and the next five wrappers differ only in the product number placed in the HID's high half.
EFI_DEVICE_PATH_PROTOCOL* ParsePciRoot(CHAR16* text) {
  return ParseAcpiWellKnown(text, 0x0A03);
}
EFI_DEVICE_PATH_PROTOCOL* ParsePcieRoot(CHAR16* text) {
  return ParseAcpiWellKnown(text, 0x0A08);
}
EFI_DEVICE_PATH_PROTOCOL* ParseFloppy(CHAR16* text) {
  return ParseAcpiWellKnown(text, 0x0604);
}
EFI_DEVICE_PATH_PROTOCOL* ParseKeyboard(CHAR16* text) {
  return ParseAcpiWellKnown(text, 0x0301);
}
EFI_DEVICE_PATH_PROTOCOL* ParseSerial(CHAR16* text) {
  return ParseAcpiWellKnown(text, 0x0501);
}
EFI_DEVICE_PATH_PROTOCOL* ParseParallelPort(CHAR16* text) {
  return ParseAcpiWellKnown(text, 0x0401);
}

// Takes HID, CID and UID first as numbers or IDs, then as strings in the order HID, CID, UID.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiEx(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* hidText = NextArgument(&cursor);
  const CHAR16* cidText = NextArgument(&cursor);
  const CHAR16* uidText = NextArgument(&cursor);
  const CHAR16* hidString = NextArgument(&cursor);
  const CHAR16* cidString = NextArgument(&cursor);
  const CHAR16* uidString = NextArgument(&cursor);
  const UINTN hidLength = ArgumentLength(hidString);
  const UINTN cidLength = ArgumentLength(cidString);
  const UINTN uidLength = ArgumentLength(uidString);
  // The three strings are written with a zero byte each, so MinimumLength has to include those
  // three bytes on top of the fixed fields.
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(AcpiExNode::Type, AcpiExNode::SubType,
                   AcpiExNode::MinimumLength + hidLength + cidLength + uidLength);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, AcpiExNode::HID, PackEisaId(hidText));
  NodeWrite(node, AcpiExNode::UID, Low32(ArgToNumber(uidText)));
  NodeWrite(node, AcpiExNode::CID, PackEisaId(cidText));
  // The node holds the UID string before the CID string.
  UINT8* strings = StoreZeroEndedBytes(NodeAt(node, AcpiExNode::HIDSTR), hidString, hidLength);
  strings = StoreZeroEndedBytes(strings, uidString, uidLength);
  StoreZeroEndedBytes(strings, cidString, cidLength);
  return node;
}

// A shorter form of ParseAcpiEx in which the UID is given only as a string; the numeric UID field
// is not written.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExp(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* hidText = NextArgument(&cursor);
  const CHAR16* cidText = NextArgument(&cursor);
  const CHAR16* uidString = NextArgument(&cursor);
  const UINTN uidLength = ArgumentLength(uidString);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(AcpiExNode::Type, AcpiExNode::SubType, AcpiExNode::MinimumLength + uidLength);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, AcpiExNode::HID, PackEisaId(hidText));
  // A CID text that is empty or starts with the digit 0 stands for no CID.
  const bool noCid = cidText[0] == 0 || cidText[0] == u'0';
  // Without the test, a CID of 0 would be packed as a letter: 0x30 & 0x1F is 16, giving 16 * 1024
  // = 0x4000.
  NodeWrite(node, AcpiExNode::CID, noCid ? 0 : PackEisaId(cidText));
  // An empty HIDSTR (one zero byte), then UIDSTR, then an empty CIDSTR.
  StoreTextBytes(NodeAt(node, AcpiExNode::HIDSTR) + 1, uidString, uidLength);
  return node;
}

namespace {

// The number of values of an AcpiAdr text: its arguments up to the first
// empty one. Counting stops once the values would pass a node's 65,535 bytes.
UINTN CountAcpiAdrValues(const CHAR16* text) {
  constexpr UINTN MaximumValues =
      (DEVICE_PATH_NODE_MAX_LENGTH - AcpiAdrNode::ADR.Offset) / AdrWidth;
  UINTN count = 0;
  // The text 1,2,,3 gives 2, because the scan meets a comma where the third value would start. A
  // text that is too long gives MaximumValues + 1, never more.
  for (const CHAR16* scan = text; *scan != 0 && *scan != u',' && count <= MaximumValues;) {
    ++count;
    while (*scan != 0 && *scan != u',') {
      ++scan;
    }
    if (*scan == u',') {
      ++scan;
    }
  }
  return count;
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdr(CHAR16* text) {
  // The node is sized once from the count: growing it value by value would
  // copy it again for every value.
  const UINTN count = CountAcpiAdrValues(text);
  // An empty text still gets room for one value, which the loop below leaves unwritten.
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(AcpiAdrNode::Type, AcpiAdrNode::SubType,
                   AcpiAdrNode::ADR.Offset + AdrWidth * (count == 0 ? 1 : count));
  if (node == nullptr) {
    return nullptr;
  }
  CHAR16* cursor = text;
  // Reads exactly the counted values, so arguments after the first empty one are ignored.
  for (UINTN index = 0; index < count; ++index) {
    WriteUnaligned32(NodeAt(node, AcpiAdrNode::ADR) + AdrWidth * index,
                     Low32(ArgToNumber(NextArgument(&cursor))));
  }
  return node;
}

} // namespace legacy
