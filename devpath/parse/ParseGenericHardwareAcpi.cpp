// Generic raw-data nodes, hardware nodes (type 1) and ACPI nodes (type 2).
#include "devpath/parse/NodeParse.h"
#include "devpath/parse/NodeParsers.h"
#include "devpath/parse/NodeText.h"
#include "lib/memory/Pool.h"
#include "lib/memory/Unaligned.h"
#include "lib/text/HexBytes.h"
#include "lib/text/NumberParse.h"

namespace {

constexpr UINT32 PnpEisaPrefix = 0x41D0;

// Writes the low bytes of each character of text and a zero byte at output;
// returns the position after the zero.
UINT8* StoreZeroEndedBytes(UINT8* output, const CHAR16* text, UINTN count) {
  StoreTextBytes(output, text, count);
  output[count] = 0;
  return output + count + 1;
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseRawNode(UINT8 type, CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* subTypeText = NextArgument(&cursor);
  const CHAR16* dataText = NextArgument(&cursor);
  const UINTN dataBytes = ArgumentLength(dataText) / 2;
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(type, Low8(ArgToNumber(subTypeText)), DEVICE_PATH_HEADER_LENGTH + dataBytes);
  if (node == nullptr) {
    return nullptr;
  }
  ParseHexBytes(dataText, 2 * dataBytes, NodeBytes(node) + 4, dataBytes);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePath(CHAR16* text) {
  CHAR16* cursor = text;
  const UINT8 type = Low8(ArgToNumber(NextArgument(&cursor)));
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

EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(CHAR16* text, UINT8 type, UINT8 subType) {
  CHAR16* cursor = text;
  const CHAR16* guidText = NextArgument(&cursor);
  const CHAR16* dataText = NextArgument(&cursor);
  // An odd digit count takes one byte more; its last pair then includes the
  // terminating zero, so the conversion fails and the data stays zero.
  const UINTN dataBytes = (ArgumentLength(dataText) + 1) / 2;
  EFI_DEVICE_PATH_PROTOCOL* node = NewSizedNode(type, subType, 20 + dataBytes);
  if (node == nullptr) {
    return nullptr;
  }
  StoreGuidText(NodeBytes(node) + 4, guidText);
  ParseHexBytes(dataText, 2 * dataBytes, NodeBytes(node) + 20, dataBytes);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenHw(CHAR16* text) {
  return ParseVendorNode(text, HARDWARE_DEVICE_PATH, 4);
}

EFI_DEVICE_PATH_PROTOCOL* ParsePci(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* deviceText = NextArgument(&cursor);
  const CHAR16* functionText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(HARDWARE_DEVICE_PATH, 1, 6);
  if (node == nullptr) {
    return nullptr;
  }
  NodeBytes(node)[4] = Low8(ArgToNumber(functionText));
  NodeBytes(node)[5] = Low8(ArgToNumber(deviceText));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePcCard(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* functionText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(HARDWARE_DEVICE_PATH, 2, 5);
  if (node == nullptr) {
    return nullptr;
  }
  NodeBytes(node)[4] = Low8(ArgToNumber(functionText));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMapped(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* memoryTypeText = NextArgument(&cursor);
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* endText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(HARDWARE_DEVICE_PATH, 3, 24);
  if (node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(NodeBytes(node) + 4, Low32(ArgToNumber(memoryTypeText)));
  ArgToNumber64(startText, NodeBytes(node) + 8);
  ArgToNumber64(endText, NodeBytes(node) + 16);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseCtrl(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* controllerText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(HARDWARE_DEVICE_PATH, 5, 8);
  if (node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(NodeBytes(node) + 4, Low32(ArgToNumber(controllerText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBMC(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* interfaceText = NextArgument(&cursor);
  const CHAR16* addressText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(HARDWARE_DEVICE_PATH, 6, 13);
  if (node == nullptr) {
    return nullptr;
  }
  NodeBytes(node)[4] = Low8(ArgToNumber(interfaceText));
  // The base address is always hexadecimal, with or without the 0x prefix.
  WriteUnaligned64(NodeBytes(node) + 5, HexTextValue(addressText));
  return node;
}

UINT32 PackEisaId(const CHAR16* text) {
  UINT32 letters[3] = {0, 0, 0};
  UINTN count = 0;
  while (count < 3 && text[count] != 0) {
    letters[count] = text[count] & 0x1F;
    ++count;
  }
  UINT64 product = 0;
  if (count == 3) {
    ParseHexText(text + 3, nullptr, &product);
  }
  return letters[0] * 1024 + letters[1] * 32 + letters[2] +
         static_cast<UINT32>(product & 0xFFFF) * 65536;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpi(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* hidText = NextArgument(&cursor);
  const CHAR16* uidText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(ACPI_DEVICE_PATH, 1, 12);
  if (node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(NodeBytes(node) + 4, PackEisaId(hidText));
  WriteUnaligned32(NodeBytes(node) + 8, Low32(ArgToNumber(uidText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiWellKnown(CHAR16* text, UINT16 productNumber) {
  CHAR16* cursor = text;
  const CHAR16* uidText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(ACPI_DEVICE_PATH, 1, 12);
  if (node == nullptr) {
    return nullptr;
  }
  WriteUnaligned32(NodeBytes(node) + 4, (static_cast<UINT32>(productNumber) << 16) | PnpEisaPrefix);
  WriteUnaligned32(NodeBytes(node) + 8, Low32(ArgToNumber(uidText)));
  return node;
}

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
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(ACPI_DEVICE_PATH, 2, 19 + hidLength + cidLength + uidLength);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  WriteUnaligned32(bytes + 4, PackEisaId(hidText));
  WriteUnaligned32(bytes + 8, Low32(ArgToNumber(uidText)));
  WriteUnaligned32(bytes + 12, PackEisaId(cidText));
  // The node holds the UID string before the CID string.
  UINT8* strings = StoreZeroEndedBytes(bytes + 16, hidString, hidLength);
  strings = StoreZeroEndedBytes(strings, uidString, uidLength);
  StoreZeroEndedBytes(strings, cidString, cidLength);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExp(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* hidText = NextArgument(&cursor);
  const CHAR16* cidText = NextArgument(&cursor);
  const CHAR16* uidString = NextArgument(&cursor);
  const UINTN uidLength = ArgumentLength(uidString);
  EFI_DEVICE_PATH_PROTOCOL* node = NewSizedNode(ACPI_DEVICE_PATH, 2, 19 + uidLength);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  WriteUnaligned32(bytes + 4, PackEisaId(hidText));
  // A CID text that is empty or starts with the digit 0 stands for no CID.
  const bool noCid = cidText[0] == 0 || cidText[0] == u'0';
  WriteUnaligned32(bytes + 12, noCid ? 0 : PackEisaId(cidText));
  // An empty HIDSTR at byte 16, then UIDSTR, then an empty CIDSTR.
  StoreTextBytes(bytes + 17, uidString, uidLength);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdr(CHAR16* text) {
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(ACPI_DEVICE_PATH, 3, 8);
  if (node == nullptr) {
    return nullptr;
  }
  CHAR16* cursor = text;
  UINTN length = 8;
  for (UINTN index = 0;; ++index) {
    const CHAR16* adrText = NextArgument(&cursor);
    if (adrText[0] == 0) {
      break;
    }
    if (index > 0) {
      void* grown = length + 4 > DEVICE_PATH_NODE_MAX_LENGTH
                        ? nullptr
                        : PoolRealloc(length, length + 4, node);
      if (grown == nullptr) {
        FreePoolBlock(node);
        return nullptr;
      }
      node = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(grown);
      length += 4;
      WriteUnaligned16(node->Length, static_cast<UINT16>(length));
    }
    WriteUnaligned32(NodeBytes(node) + 4 + 4 * index, Low32(ArgToNumber(adrText)));
  }
  return node;
}
