// Media nodes (type 4), the BBS node (type 5) and the end-of-instance node.
#include "devpath/format/FormatMediaBbsEnd.h"

#include "devpath/format/NodeFields.h"
#include "lib/memory/GuidEquals.h"
#include "lib/memory/Pool.h"
#include "uefi/DevicePathGuids.h"

namespace {

struct RamDiskKind {
  EFI_GUID DiskType;
  const CHAR16* Format;
};

constexpr RamDiskKind RamDiskKinds[] = {
    {VirtualDiskGuid, u"VirtualDisk(0x%lx,0x%lx,%d)"},
    {VirtualCdGuid, u"VirtualCD(0x%lx,0x%lx,%d)"},
    {PersistentVirtualDiskGuid, u"PersistentVirtualDisk(0x%lx,0x%lx,%d)"},
    {PersistentVirtualCdGuid, u"PersistentVirtualCD(0x%lx,0x%lx,%d)"},
};

// BBS device type names, indexed by DeviceType - 1.
constexpr const CHAR16* BbsDeviceNames[] = {u"Floppy", u"HD",  u"CDROM",
                                            u"PCMCIA", u"USB", u"Network"};

} // namespace

// A path name that does not end inside the node prints its characters up to
// the node's end, through a terminated copy.
void FormatFilePath(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  NodeWideText name;
  if (!TakeNodeWide(buffer, NodeBytes(node), FilePathNode::PathName.Offset, NodeLength(node),
                    &name)) {
    return;
  }
  AppendFormatted(buffer, u"%s", name.Text);
  PoolFree(name.Copy);
}

void FormatMedia(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const EFI_GUID guid = NodeRead(node, MediaNode::Protocol);
  AppendFormatted(buffer, u"Media(%g)", &guid);
}

void FormatFvFile(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const EFI_GUID guid = NodeRead(node, FvFileNode::FvFileName);
  AppendFormatted(buffer, u"FvFile(%g)", &guid);
}

void FormatFv(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const EFI_GUID guid = NodeRead(node, FvNode::FvName);
  AppendFormatted(buffer, u"Fv(%g)", &guid);
}

void FormatOffset(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Offset(0x%lx,0x%lx)", NodeRead(node, OffsetNode::StartingOffset),
                  NodeRead(node, OffsetNode::EndingOffset));
}

void FormatEndInstance(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u",");
}

void FormatHD(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const INT32 partition = static_cast<INT32>(NodeRead(node, HDNode::PartitionNumber));
  const UINT64 start = NodeRead(node, HDNode::PartitionStart);
  const UINT64 size = NodeRead(node, HDNode::PartitionSize);
  const UINT8 signatureType = NodeRead(node, HDNode::SignatureType);
  // One piece per signature type: the signature text, then start and size.
  if (signatureType == 1) {
    AppendFormatted(buffer, u"HD(%d,%s,0x%08x,0x%lx,0x%lx)", partition, u"MBR",
                    NodeRead(node, HDNode::MbrSignature), start, size);
  } else if (signatureType == 2) {
    const EFI_GUID signature = NodeRead(node, HDNode::PartitionSignature);
    AppendFormatted(buffer, u"HD(%d,%s,%g,0x%lx,0x%lx)", partition, u"GPT", &signature, start,
                    size);
  } else {
    AppendFormatted(buffer, u"HD(%d,%d,0,0x%lx,0x%lx)", partition, signatureType, start, size);
  }
}

void FormatCDROM(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                 BOOLEAN) {
  if (displayOnly) {
    AppendFormatted(buffer, u"CDROM(0x%x)", NodeRead(node, CDROMNode::BootEntry));
    return;
  }
  AppendFormatted(buffer, u"CDROM(0x%x,0x%lx,0x%lx)", NodeRead(node, CDROMNode::BootEntry),
                  NodeRead(node, CDROMNode::PartitionStart),
                  NodeRead(node, CDROMNode::PartitionSize));
}

void FormatRamDisk(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT64 start = NodeRead(node, RamDiskNode::StartingAddress);
  const UINT64 end = NodeRead(node, RamDiskNode::EndingAddress);
  const EFI_GUID diskType = NodeRead(node, RamDiskNode::DiskTypeGuid);
  const UINT16 instance = NodeRead(node, RamDiskNode::DiskInstance);
  for (const RamDiskKind& kind : RamDiskKinds) {
    if (GuidEquals(diskType, kind.DiskType)) {
      AppendFormattedUnchecked(buffer, kind.Format, start, end, instance);
      return;
    }
  }
  AppendFormatted(buffer, u"RamDisk(0x%lx,0x%lx,%d,%g)", start, end, instance, &diskType);
}

// A description that does not end inside the node prints through a terminated
// copy of the node's remaining bytes.
void FormatBBS(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN) {
  NodeAsciiText description;
  if (!TakeNodeAscii(buffer, NodeBytes(node), BBSNode::DescriptionString.Offset, NodeLength(node),
                     &description)) {
    return;
  }
  const UINT16 deviceType = NodeRead(node, BBSNode::DeviceType);
  if (deviceType >= 1 && deviceType <= 6) {
    AppendFormatted(buffer, u"BBS(%s,%a", BbsDeviceNames[deviceType - 1], description.Text);
  } else {
    AppendFormatted(buffer, u"BBS(0x%x,%a", deviceType, description.Text);
  }
  if (displayOnly) {
    AppendFormatted(buffer, u")");
  } else {
    AppendFormatted(buffer, u",0x%x)", NodeRead(node, BBSNode::StatusFlag));
  }
  PoolFree(description.Copy);
}
