// Media nodes (type 4) and the BIOS boot specification node (type 5).
#include "devpath/parse/NodeParse.h"
#include "devpath/parse/NodeParsers.h"
#include "devpath/parse/NodeText.h"
#include "lib/memory/Unaligned.h"
#include "uefi/DevicePathGuids.h"

namespace {

constexpr UINT8 PartitionFormatMbr = 1;
constexpr UINT8 PartitionFormatGpt = 2;

constexpr KeywordValue BbsDeviceTypeKeywords[] = {
    {u"Floppy", 1}, {u"HD", 2}, {u"CDROM", 3}, {u"PCMCIA", 4}, {u"USB", 5}, {u"Network", 6},
};

// Media nodes that hold one GUID at offset 4.
EFI_DEVICE_PATH_PROTOCOL* ParseGuidNode(CHAR16* text, UINT8 subType) {
  CHAR16* cursor = text;
  const CHAR16* guidText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MEDIA_DEVICE_PATH, subType, 20);
  if (node == nullptr) {
    return nullptr;
  }
  StoreGuidText(NodeBytes(node) + 4, guidText);
  return node;
}

// A RAM disk node; diskType null means the fourth argument is the GUID text.
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskNode(CHAR16* text, const EFI_GUID* diskType) {
  CHAR16* cursor = text;
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* endText = NextArgument(&cursor);
  const CHAR16* instanceText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MEDIA_DEVICE_PATH, 9, 38);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  ArgToNumber64(startText, bytes + 4);
  ArgToNumber64(endText, bytes + 12);
  WriteUnaligned16(bytes + 36, Low16(ArgToNumber(instanceText)));
  if (diskType != nullptr) {
    StoreGuid(bytes + 20, *diskType);
  } else {
    StoreGuidText(bytes + 20, NextArgument(&cursor));
  }
  return node;
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseHD(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* numberText = NextArgument(&cursor);
  const CHAR16* formatText = NextArgument(&cursor);
  const CHAR16* signatureText = NextArgument(&cursor);
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* sizeText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MEDIA_DEVICE_PATH, 1, 42);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  WriteUnaligned32(bytes + 4, Low32(ArgToNumber(numberText)));
  if (ArgumentIs(formatText, u"MBR")) {
    bytes[40] = PartitionFormatMbr;
    bytes[41] = PartitionFormatMbr;
    WriteUnaligned32(bytes + 24, Low32(ArgToNumber(signatureText)));
  } else if (ArgumentIs(formatText, u"GPT")) {
    bytes[40] = PartitionFormatGpt;
    bytes[41] = PartitionFormatGpt;
    StoreGuidText(bytes + 24, signatureText);
  } else {
    // A numeric format is a signature type alone, with no signature.
    bytes[41] = Low8(ArgToNumber(formatText));
  }
  ArgToNumber64(startText, bytes + 8);
  ArgToNumber64(sizeText, bytes + 16);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseCDROM(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* entryText = NextArgument(&cursor);
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* sizeText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MEDIA_DEVICE_PATH, 2, 24);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  WriteUnaligned32(bytes + 4, Low32(ArgToNumber(entryText)));
  ArgToNumber64(startText, bytes + 8);
  ArgToNumber64(sizeText, bytes + 16);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenMedia(CHAR16* text) {
  return ParseVendorNode(text, MEDIA_DEVICE_PATH, 3);
}

EFI_DEVICE_PATH_PROTOCOL* ParseMedia(CHAR16* text) {
  return ParseGuidNode(text, 5);
}
EFI_DEVICE_PATH_PROTOCOL* ParseFvFile(CHAR16* text) {
  return ParseGuidNode(text, 6);
}
EFI_DEVICE_PATH_PROTOCOL* ParseFv(CHAR16* text) {
  return ParseGuidNode(text, 7);
}

EFI_DEVICE_PATH_PROTOCOL* ParseOffset(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* endText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MEDIA_DEVICE_PATH, 8, 24);
  if (node == nullptr) {
    return nullptr;
  }
  ArgToNumber64(startText, NodeBytes(node) + 8);
  ArgToNumber64(endText, NodeBytes(node) + 16);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseRamDisk(CHAR16* text) {
  return ParseRamDiskNode(text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualDisk(CHAR16* text) {
  return ParseRamDiskNode(text, &VirtualDiskGuid);
}
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualCD(CHAR16* text) {
  return ParseRamDiskNode(text, &VirtualCdGuid);
}
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualDisk(CHAR16* text) {
  return ParseRamDiskNode(text, &PersistentVirtualDiskGuid);
}
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualCD(CHAR16* text) {
  return ParseRamDiskNode(text, &PersistentVirtualCdGuid);
}

EFI_DEVICE_PATH_PROTOCOL* ParseBBS(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* typeText = NextArgument(&cursor);
  const CHAR16* descriptionText = NextArgument(&cursor);
  const CHAR16* statusText = NextArgument(&cursor);
  const UINTN descriptionLength = ArgumentLength(descriptionText);
  EFI_DEVICE_PATH_PROTOCOL* node = NewSizedNode(BBS_DEVICE_PATH, 1, 9 + descriptionLength);
  if (node == nullptr) {
    return nullptr;
  }
  UINT8* bytes = NodeBytes(node);
  UINT64 deviceType;
  if (!LookUpKeyword(typeText, BbsDeviceTypeKeywords, &deviceType)) {
    deviceType = ArgToNumber(typeText);
  }
  WriteUnaligned16(bytes + 4, Low16(deviceType));
  WriteUnaligned16(bytes + 6, Low16(ArgToNumber(statusText)));
  StoreTextBytes(bytes + 8, descriptionText, descriptionLength);
  return node;
}
