// Media nodes (type 4) and the BIOS boot specification node (type 5).
#include "devpath/parse/ParseMediaBbs.h"

#include "devpath/parse/ParseShared.h"
#include "lib/text/NumberParse.h"
#include "uefi/DevicePathGuids.h"

namespace {

// Media nodes that hold one GUID and end with it (Media, Fv, FvFile).
bool ReadGuidNode(NodeArguments& in, UINT8 subType, NodeField<EFI_GUID> field) {
  // The GUID argument is taken before the node is made, as in the other readers here, so the text
  // is consumed even when no node can be built.
  const Argument guid = in.Next();
  // The end of the field serves as the length of the whole node, so a caller must pass the last
  // field of its node. A field with others after it would give a node too short to hold them.
  const NodeOut node = in.New(MEDIA_DEVICE_PATH, subType, field.End());
  in.Guid(guid, node, field);
  return node.Built();
}

// A RAM disk node; diskType null means the fourth argument is the GUID text.
bool ReadRamDiskNode(NodeArguments& in, const EFI_GUID* diskType) {
  // Next hands out the arguments from left to right, so the order of these calls is the order in
  // the text. Swapping two of them would swap the start and end addresses, for example.
  const Argument start = in.Next();
  const Argument end = in.Next();
  const Argument instance = in.Next();
  const NodeOut node = in.New(RamDiskNode::Type, RamDiskNode::SubType, RamDiskNode::Length);
  node.Put(RamDiskNode::StartingAddress, in.Number(start, RamDiskNode::StartingAddress));
  node.Put(RamDiskNode::EndingAddress, in.Number(end, RamDiskNode::EndingAddress));
  node.Put(RamDiskNode::DiskInstance, in.Number(instance, RamDiskNode::DiskInstance));
  // A caller that names its disk type passes the GUID, and then no fourth argument is taken at
  // all. Only ReadRamDisk passes null, which makes the type a fourth argument of the text.
  if (diskType != nullptr) {
    node.PutGuid(RamDiskNode::DiskTypeGuid, *diskType);
  } else {
    in.Guid(in.Next(), node, RamDiskNode::DiskTypeGuid);
  }
  return node.Built();
}

// HD's signature follows its format: a 32-bit number after MBR, a GUID after
// GPT; after a numeric format the node has no place for it.
void ReadPartitionSignature(NodeArguments& in, const NodeOut& node, const NodeKeyword* format,
                            const Argument& formatArgument, const Argument& signature) {
  if (format != nullptr && format->Value == HDNode::FormatMbr) {
    node.Put(HDNode::MbrSignature, in.Number(signature, HDNode::MbrSignature));
  } else if (format != nullptr) {
    in.Guid(signature, node, HDNode::PartitionSignature);
  } else if (in.Strict()) {
    const TextSpan text = in.Span(signature);
    if (text.Length != 0 && !(text.Length == 1 && text.Chars[0] == u'0')) {
      in.Report(PathProblemKind::ArgumentIgnored, signature, 0, formatArgument.Number);
    }
  }
}

} // namespace

bool ReadHD(NodeArguments& in) {
  const Argument number = in.Next();
  const Argument formatArgument = in.Next();
  const Argument signature = in.Next();
  const Argument start = in.Next();
  const Argument size = in.Next();
  const NodeOut node = in.New(HDNode::Type, HDNode::SubType, HDNode::Length);
  node.Put(HDNode::PartitionNumber, in.Number(number, HDNode::PartitionNumber));
  const NodeKeyword* format = in.Is(formatArgument, PartitionFormatKeywords);
  if (format != nullptr) {
    const auto value = static_cast<UINT8>(format->Value);
    node.Put(HDNode::PartitionFormat, value);
    node.Put(HDNode::SignatureType,
             value == HDNode::FormatMbr ? HDNode::SignatureMbr : HDNode::SignatureGuid);
  } else {
    // A numeric format is a signature type alone, with no signature.
    const auto type = static_cast<UINT8>(
        in.KeywordOrNumber(formatArgument, PartitionFormatKeywords, 8, BitsMax(8), true));
    node.Put(HDNode::SignatureType, type);
    const StrictNumber strict = ReadStrictNumber(in.Span(formatArgument), false);
    const bool clean = strict.IsNumber && !strict.Overflow && strict.Value <= BitsMax(8);
    if (in.Strict() && formatArgument.Length != 0 && clean &&
        (strict.Value == HDNode::FormatMbr || strict.Value == HDNode::FormatGpt)) {
      in.Report(PathProblemKind::FormatNumberForKeyword, formatArgument, 0, strict.Value);
    }
  }
  ReadPartitionSignature(in, node, format, formatArgument, signature);
  node.Put(HDNode::PartitionStart, in.Number(start, HDNode::PartitionStart));
  node.Put(HDNode::PartitionSize, in.Number(size, HDNode::PartitionSize));
  return node.Built();
}

bool ReadCDROM(NodeArguments& in) {
  const Argument entry = in.Next();
  const Argument start = in.Next();
  const Argument size = in.Next();
  const NodeOut node = in.New(CDROMNode::Type, CDROMNode::SubType, CDROMNode::Length);
  node.Put(CDROMNode::BootEntry, in.Number(entry, CDROMNode::BootEntry));
  node.Put(CDROMNode::PartitionStart, in.Number(start, CDROMNode::PartitionStart));
  node.Put(CDROMNode::PartitionSize, in.Number(size, CDROMNode::PartitionSize));
  return node.Built();
}

bool ReadVenMedia(NodeArguments& in) {
  return ReadVendorNode(in, VenMediaNode::Type, VenMediaNode::SubType);
}

bool ReadMedia(NodeArguments& in) {
  return ReadGuidNode(in, MediaNode::SubType, MediaNode::Protocol);
}
bool ReadFvFile(NodeArguments& in) {
  return ReadGuidNode(in, FvFileNode::SubType, FvFileNode::FvFileName);
}
bool ReadFv(NodeArguments& in) {
  return ReadGuidNode(in, FvNode::SubType, FvNode::FvName);
}

bool ReadOffset(NodeArguments& in) {
  const Argument start = in.Next();
  const Argument end = in.Next();
  const NodeOut node = in.New(OffsetNode::Type, OffsetNode::SubType, OffsetNode::Length);
  node.Put(OffsetNode::StartingOffset, in.Number(start, OffsetNode::StartingOffset));
  node.Put(OffsetNode::EndingOffset, in.Number(end, OffsetNode::EndingOffset));
  return node.Built();
}

bool ReadRamDisk(NodeArguments& in) {
  return ReadRamDiskNode(in, nullptr);
}
// This name and the three after it fix the disk type themselves, so their text has three arguments
// where RamDisk has four.
bool ReadVirtualDisk(NodeArguments& in) {
  return ReadRamDiskNode(in, &VirtualDiskGuid);
}
bool ReadVirtualCD(NodeArguments& in) {
  return ReadRamDiskNode(in, &VirtualCdGuid);
}
bool ReadPersistentVirtualDisk(NodeArguments& in) {
  return ReadRamDiskNode(in, &PersistentVirtualDiskGuid);
}
bool ReadPersistentVirtualCD(NodeArguments& in) {
  return ReadRamDiskNode(in, &PersistentVirtualCdGuid);
}

bool ReadBBS(NodeArguments& in) {
  const Argument type = in.Next();
  const Argument description = in.Next();
  const Argument status = in.Next();
  const UINTN descriptionLength = CappedLength(description);
  const NodeOut node =
      in.New(BBSNode::Type, BBSNode::SubType, BBSNode::MinimumLength + descriptionLength);
  node.Put(BBSNode::DeviceType,
           static_cast<UINT16>(in.KeywordOrNumber(type, BbsDeviceTypeKeywords, 16, BitsMax(16))));
  in.TextBytes(description, node.Built() ? descriptionLength : 0,
               node.At(BBSNode::DescriptionString), 0);
  node.Put(BBSNode::StatusFlag, in.Number(status, BBSNode::StatusFlag));
  return node.Built();
}
