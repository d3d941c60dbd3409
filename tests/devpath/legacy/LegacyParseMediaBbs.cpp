/*
 * Builds media device path nodes and the BIOS boot specification node from their argument text.
 * The parsers take arguments in text order, allocate a node and fill its fields, returning null
 * when the allocation fails. Forms that differ only in a subtype or a GUID share ParseGuidNode or
 * ParseRamDiskNode, and the vendor form goes through ParseVendorNode. Fields that a chosen format
 * does not use are left as the allocation supplied them, so the parsers depend on zeroed nodes.
 */
#include "lib/memory/Unaligned.h"
#include "tests/devpath/legacy/Legacy.h"
#include "uefi/DevicePathGuids.h"

namespace legacy {
// Media nodes (type 4) and the BIOS boot specification node (type 5).

namespace {

// ParseHD writes these values to both the partition format and the signature type, since each
// format here goes with one kind of signature.
constexpr UINT8 PartitionFormatMbr = 1;
constexpr UINT8 PartitionFormatGpt = 2;

// Names accepted for the BBS device type; ParseBBS reads other text as a number.
constexpr KeywordValue BbsDeviceTypeKeywords[] = {
    {u"Floppy", 1}, {u"HD", 2}, {u"CDROM", 3}, {u"PCMCIA", 4}, {u"USB", 5}, {u"Network", 6},
};

// Media nodes that hold one GUID and end with it (Media, Fv, FvFile).
EFI_DEVICE_PATH_PROTOCOL* ParseGuidNode(CHAR16* text, UINT8 subType, NodeField<EFI_GUID> field) {
  CHAR16* cursor = text;
  const CHAR16* guidText = NextArgument(&cursor);
  // The field's end serves as the node length, so the GUID must be the last field. A 16-byte GUID
  // right after the 4-byte header gives 20 bytes.
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(MEDIA_DEVICE_PATH, subType, field.End());
  if (node == nullptr) {
    return nullptr;
  }
  StoreGuidText(NodeAt(node, field), guidText);
  return node;
}

// A RAM disk node; diskType null means the fourth argument is the GUID text.
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskNode(CHAR16* text, const EFI_GUID* diskType) {
  CHAR16* cursor = text;
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* endText = NextArgument(&cursor);
  const CHAR16* instanceText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewNode(RamDiskNode::Type, RamDiskNode::SubType, RamDiskNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, RamDiskNode::StartingAddress, ArgToNumber(startText));
  NodeWrite(node, RamDiskNode::EndingAddress, ArgToNumber(endText));
  NodeWrite(node, RamDiskNode::DiskInstance, Low16(ArgToNumber(instanceText)));
  // With a fixed disk type the fourth argument is never read, so the wrappers that pass a GUID
  // need just start, end and instance.
  if (diskType != nullptr) {
    StoreGuid(NodeAt(node, RamDiskNode::DiskTypeGuid), *diskType);
  } else {
    // The cursor has already passed three arguments, so this call has to stay after them to fetch
    // the GUID text.
    StoreGuidText(NodeAt(node, RamDiskNode::DiskTypeGuid), NextArgument(&cursor));
  }
  return node;
}

} // namespace

// The format argument decides how the signature text is read: as a 32-bit number for MBR, as a
// GUID for GPT, and not at all otherwise.
EFI_DEVICE_PATH_PROTOCOL* ParseHD(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* numberText = NextArgument(&cursor);
  const CHAR16* formatText = NextArgument(&cursor);
  const CHAR16* signatureText = NextArgument(&cursor);
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* sizeText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(HDNode::Type, HDNode::SubType, HDNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, HDNode::PartitionNumber, Low32(ArgToNumber(numberText)));
  if (ArgumentIs(formatText, u"MBR")) {
    NodeWrite(node, HDNode::PartitionFormat, PartitionFormatMbr);
    NodeWrite(node, HDNode::SignatureType, PartitionFormatMbr);
    // An MBR signature fills just the start of the signature area; the remaining bytes are not
    // written.
    NodeWrite(node, HDNode::MbrSignature, Low32(ArgToNumber(signatureText)));
  } else if (ArgumentIs(formatText, u"GPT")) {
    NodeWrite(node, HDNode::PartitionFormat, PartitionFormatGpt);
    NodeWrite(node, HDNode::SignatureType, PartitionFormatGpt);
    StoreGuidText(NodeAt(node, HDNode::PartitionSignature), signatureText);
  } else {
    // A numeric format is a signature type alone, with no signature.
    NodeWrite(node, HDNode::SignatureType, Low8(ArgToNumber(formatText)));
  }
  // Start and size are stored for every format, at the full 64 bits.
  NodeWrite(node, HDNode::PartitionStart, ArgToNumber(startText));
  NodeWrite(node, HDNode::PartitionSize, ArgToNumber(sizeText));
  return node;
}

// The boot entry is narrowed to 32 bits, while the start and size keep all 64.
EFI_DEVICE_PATH_PROTOCOL* ParseCDROM(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* entryText = NextArgument(&cursor);
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* sizeText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(CDROMNode::Type, CDROMNode::SubType, CDROMNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, CDROMNode::BootEntry, Low32(ArgToNumber(entryText)));
  NodeWrite(node, CDROMNode::PartitionStart, ArgToNumber(startText));
  NodeWrite(node, CDROMNode::PartitionSize, ArgToNumber(sizeText));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenMedia(CHAR16* text) {
  // Data digits follow the rounding rule of ParseVendorNode, so an odd count reserves one byte
  // more.
  return ParseVendorNode(text, VenMediaNode::Type, VenMediaNode::SubType);
}

// This and the next two wrappers pass a subtype together with the matching GUID field; the two
// must belong to the same node layout, because the field sets both the length and the write
// position.
EFI_DEVICE_PATH_PROTOCOL* ParseMedia(CHAR16* text) {
  return ParseGuidNode(text, MediaNode::SubType, MediaNode::Protocol);
}
EFI_DEVICE_PATH_PROTOCOL* ParseFvFile(CHAR16* text) {
  return ParseGuidNode(text, FvFileNode::SubType, FvFileNode::FvFileName);
}
EFI_DEVICE_PATH_PROTOCOL* ParseFv(CHAR16* text) {
  return ParseGuidNode(text, FvNode::SubType, FvNode::FvName);
}

// Both offsets are stored as given, without narrowing.
EFI_DEVICE_PATH_PROTOCOL* ParseOffset(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* startText = NextArgument(&cursor);
  const CHAR16* endText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewNode(OffsetNode::Type, OffsetNode::SubType, OffsetNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, OffsetNode::StartingOffset, ArgToNumber(startText));
  NodeWrite(node, OffsetNode::EndingOffset, ArgToNumber(endText));
  return node;
}

// Null makes the helper take the disk type from the text; the four wrappers below pass a fixed
// GUID instead.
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

// The text order is type, description, status. The description has to be measured before the
// allocation because it sets the node's length.
EFI_DEVICE_PATH_PROTOCOL* ParseBBS(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* typeText = NextArgument(&cursor);
  const CHAR16* descriptionText = NextArgument(&cursor);
  const CHAR16* statusText = NextArgument(&cursor);
  const UINTN descriptionLength = ArgumentLength(descriptionText);
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(BBSNode::Type, BBSNode::SubType, BBSNode::MinimumLength + descriptionLength);
  if (node == nullptr) {
    return nullptr;
  }
  UINT64 deviceType;
  // The lookup sets deviceType only on a match, so the fallback must assign it before use. HD
  // gives 2 and a plain 7 gives 7.
  if (!LookUpKeyword(typeText, BbsDeviceTypeKeywords, &deviceType)) {
    deviceType = ArgToNumber(typeText);
  }
  NodeWrite(node, BBSNode::DeviceType, Low16(deviceType));
  NodeWrite(node, BBSNode::StatusFlag, Low16(ArgToNumber(statusText)));
  // Only the characters of the description are written here; a zero after them has to come from
  // the bytes counted in MinimumLength.
  StoreTextBytes(NodeAt(node, BBSNode::DescriptionString), descriptionText, descriptionLength);
  return node;
}

} // namespace legacy
