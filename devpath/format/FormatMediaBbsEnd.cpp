// Media nodes (type 4), the BBS node (type 5) and the end-of-instance node.
#include "devpath/format/FormatMediaBbsEnd.h"

#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeTextWriters.h"
#include "lib/memory/GuidEquals.h"
#include "uefi/NodeKeywords.h"

namespace {

// Name(<GUID>): the nodes that hold only a GUID.
template <UINTN Size>
void AppendGuidNode(TextBuffer* buffer, const CHAR16 (&name)[Size],
                    const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<EFI_GUID> field) {
  // The name passed in already ends with its opening parenthesis, so the 1 is for the closing one.
  // Media( comes to 6 + 36 + 1 = 43 characters.
  CHAR16* out = NodeTextRoom(buffer, TextMost(name) + GuidMost + 1);
  if (out == nullptr) {
    return;
  }
  out = PutText(out, name);
  out = PutGuid(out, NodeAt(node, field));
  *out++ = u')';
  EndNodeText(buffer, out);
}

} // namespace

// The path name prints bare, up to its zero character or the node's end.
void FormatFilePath(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINTN length = NodeLength(node);
  // One character for each two bytes; an odd last byte gives none, so 7 bytes of name make room
  // for 3. The node must reach the name's offset, or the subtraction wraps.
  CHAR16* out = NodeTextRoom(buffer, (length - FilePathNode::PathName.Offset) / 2);
  if (out == nullptr) {
    return;
  }
  // The length goes along as the limit, since the name may lack its zero character. Nothing is
  // escaped or quoted here.
  out = PutWideField(out, NodeBytes(node), FilePathNode::PathName.Offset, length);
  EndNodeText(buffer, out);
}

void FormatMedia(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  // AppendGuidNode adds only the closing parenthesis, so the name has to bring the opening one;
  // the same holds for the two routines below.
  AppendGuidNode(buffer, u"Media(", node, MediaNode::Protocol);
}

void FormatFvFile(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendGuidNode(buffer, u"FvFile(", node, FvFileNode::FvFileName);
}

void FormatFv(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendGuidNode(buffer, u"Fv(", node, FvNode::FvName);
}

void FormatOffset(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"Offset(,)") + PrefixedHexMost(OffsetNode::StartingOffset) +
                               PrefixedHexMost(OffsetNode::EndingOffset));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"Offset(");
  // Both offsets print as stored, with no check of one against the other.
  out = PutPrefixedHex(out, NodeRead(node, OffsetNode::StartingOffset));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, OffsetNode::EndingOffset));
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatEndInstance(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {
  // The comma is the node's whole text and does not depend on its bytes, so the node is not read.
  CHAR16* out = NodeTextRoom(buffer, 1);
  if (out != nullptr) {
    *out++ = u',';
    EndNodeText(buffer, out);
  }
}

// The partition number is signed; the signature prints by its type: an MBR
// signature as eight digits, a GPT one as a GUID, any other type as its
// number and 0.
void FormatHD(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  // The "-" in the pattern reserves the sign, as the number's digits are counted separately.
  // GuidMost covers the longest signature; an MBR one takes 10 characters, and an unnamed type at
  // most the 5 of 255,0.
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"HD(-,,,,)") + DecimalMost(HDNode::PartitionNumber) +
                                         LongestKeyword(PartitionFormatKeywords) + GuidMost +
                                         PrefixedHexMost(HDNode::PartitionStart) +
                                         PrefixedHexMost(HDNode::PartitionSize));
  if (out == nullptr) {
    return;
  }
  const UINT8 signatureType = NodeRead(node, HDNode::SignatureType);
  const CHAR16* signatureName = KeywordOf(PartitionFormatKeywords, signatureType);
  out = PutText(out, u"HD(");
  // The cast makes a stored 0xFFFFFFFF print as -1.
  out = PutDecimal(out, static_cast<INT32>(NodeRead(node, HDNode::PartitionNumber)));
  *out++ = u',';
  if (signatureName == nullptr) {
    out = PutUnsigned(out, signatureType);
    // The 0 stands in for the signature, so that HD has five arguments for every type: type 0
    // gives 0,0 in the middle.
    out = PutText(out, u",0");
  } else {
    out = PutString(out, signatureName);
    *out++ = u',';
    // Type 1 is the only one handled as a number; every other type with a name goes to the GUID
    // branch. A new row in the keyword table would therefore print a GUID unless a case is added
    // here.
    if (signatureType == 1) {
      out = PutText(out, u"0x");
      // Pads to the field's full width, two digits per byte: 0x12AB prints as 0x000012AB.
      out = PutHex(out, NodeRead(node, HDNode::MbrSignature), 2 * HDNode::MbrSignature.Width);
    } else {
      out = PutGuid(out, NodeAt(node, HDNode::PartitionSignature));
    }
  }
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, HDNode::PartitionStart));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, HDNode::PartitionSize));
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatCDROM(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                 BOOLEAN) {
  // Sized for the long form even when displayOnly leaves most of it unused.
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"CDROM(,,)") + PrefixedHexMost(CDROMNode::BootEntry) +
                               PrefixedHexMost(CDROMNode::PartitionStart) +
                               PrefixedHexMost(CDROMNode::PartitionSize));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"CDROM(");
  out = PutPrefixedHex(out, NodeRead(node, CDROMNode::BootEntry));
  // For display only the boot entry shows, as in CDROM(0x1); the full form adds the start and
  // size.
  if (!displayOnly) {
    *out++ = u',';
    out = PutPrefixedHex(out, NodeRead(node, CDROMNode::PartitionStart));
    *out++ = u',';
    out = PutPrefixedHex(out, NodeRead(node, CDROMNode::PartitionSize));
  }
  *out++ = u')';
  EndNodeText(buffer, out);
}

// A named disk type prints its name and three fields; any other RamDisk
// with its GUID.
void FormatRamDisk(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  // Adds up both forms, although the GUID prints only without a name. The fallback word RamDisk
  // must not be longer than the table's longest word, which is all that is reserved for it.
  CHAR16* out = NodeTextRoom(buffer, LongestKeyword(RamDiskKeywords) + TextMost(u"(,,,)") +
                                         PrefixedHexMost(RamDiskNode::StartingAddress) +
                                         PrefixedHexMost(RamDiskNode::EndingAddress) +
                                         DecimalMost(RamDiskNode::DiskInstance) + GuidMost);
  if (out == nullptr) {
    return;
  }
  const EFI_GUID diskType = NodeRead(node, RamDiskNode::DiskTypeGuid);
  const CHAR16* name = nullptr;
  // The loop runs to the end, so if two rows held the same GUID the later one would give the name.
  for (const GuidKeyword& kind : RamDiskKeywords) {
    if (GuidEquals(diskType, kind.Guid)) {
      name = kind.Word;
    }
  }
  out = PutString(out, name != nullptr ? name : u"RamDisk");
  *out++ = u'(';
  out = PutPrefixedHex(out, NodeRead(node, RamDiskNode::StartingAddress));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, RamDiskNode::EndingAddress));
  *out++ = u',';
  out = PutUnsigned(out, NodeRead(node, RamDiskNode::DiskInstance));
  // A name already tells the disk type. Without one the GUID has to follow as a fourth argument,
  // or the type would be lost from the text.
  if (name == nullptr) {
    *out++ = u',';
    out = PutGuid(out, NodeAt(node, RamDiskNode::DiskTypeGuid));
  }
  *out++ = u')';
  EndNodeText(buffer, out);
}

// The description runs to its zero byte or the node's end.
void FormatBBS(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN) {
  const UINTN length = NodeLength(node);
  const UINTN description = BBSNode::DescriptionString.Offset;
  constexpr UINT64 deviceTypeMost = 7; // Network, or 0xFFFF
  // Keeps the 7 true when the keyword table changes: a longer device name stops the build instead
  // of overrunning the room.
  static_assert(deviceTypeMost >= LongestKeyword(BbsDeviceTypeKeywords) &&
                deviceTypeMost >= PrefixedHexMost(BBSNode::DeviceType));
  // Each description byte prints as at most one character, so the bytes from its offset to the
  // node's end are enough. The node must reach that offset, or the difference wraps.
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"BBS(,,)") + deviceTypeMost + (length - description) +
                               PrefixedHexMost(BBSNode::StatusFlag));
  if (out == nullptr) {
    return;
  }
  const UINT16 deviceType = NodeRead(node, BBSNode::DeviceType);
  const CHAR16* name = KeywordOf(BbsDeviceTypeKeywords, deviceType);
  UINTN next = 0;
  out = PutText(out, u"BBS(");
  // A type without a keyword prints as its number: 0x80 gives BBS(0x80, and so on.
  out = name != nullptr ? PutString(out, name) : PutPrefixedHex(out, deviceType);
  *out++ = u',';
  // The node's length bounds the read in case the zero byte is missing; next is not used
  // afterwards.
  out = PutAsciiField(out, NodeBytes(node), description, length, &next);
  // The status flag is left out for display, so that text ends after the description.
  if (!displayOnly) {
    *out++ = u',';
    out = PutPrefixedHex(out, NodeRead(node, BBSNode::StatusFlag));
  }
  *out++ = u')';
  EndNodeText(buffer, out);
}
