// Messaging nodes (type 3) for storage and bus devices, and the USB family.
#include "devpath/format/FormatMessagingStorageUsb.h"

#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeTextWriters.h"
#include "uefi/NodeKeywords.h"

namespace {

// 0x%x of a field's value; bytes are written inline.
template <typename T>
CHAR16* PutFieldHex(CHAR16* out, T value) {
  // The choice is made at compile time from the field's type, so each instance contains just one
  // of the two calls.
  if constexpr (sizeof(T) == 1) {
    return PutPrefixedByteHex(out, value);
  } else {
    return PutPrefixedHex(out, value);
  }
}

// Name(0x<a>,0x<b>): the text of the nodes with two fields printed as 0x%x.
template <UINTN Size, typename A, typename B>
void AppendTwoHexFields(TextBuffer* buffer, const CHAR16 (&name)[Size],
                        const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<A> a, NodeField<B> b) {
  // The name passed in already ends with its opening parenthesis, so the 2 stands for the comma
  // and the closing parenthesis. The bound must grow with any character added below, because the
  // writes through out are not checked against it.
  CHAR16* out = NodeTextRoom(buffer, TextMost(name) + 2 + PrefixedHexMost(a) + PrefixedHexMost(b));
  // Without room the routine leaves before the first write and does not call EndNodeText, so the
  // node adds no text.
  if (out == nullptr) {
    return;
  }
  out = PutText(out, name);
  out = PutFieldHex(out, NodeRead(node, a));
  *out++ = u',';
  out = PutFieldHex(out, NodeRead(node, b));
  *out++ = u')';
  // The room asked for is an upper bound. The end position passed here tells how much of it was
  // used: with both values below 0x10 each field takes three characters, however wide its type is.
  EndNodeText(buffer, out);
}

// Name(0x<a>): the nodes with one field printed as 0x%x.
template <UINTN Size, typename A>
void AppendOneHexField(TextBuffer* buffer, const CHAR16 (&name)[Size],
                       const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<A> a) {
  // Only the closing parenthesis is added to the name and the field, as there is no comma in this
  // form.
  CHAR16* out = NodeTextRoom(buffer, TextMost(name) + 1 + PrefixedHexMost(a));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, name);
  out = PutPrefixedHex(out, NodeRead(node, a));
  *out++ = u')';
  EndNodeText(buffer, out);
}

} // namespace

void FormatAta(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
               BOOLEAN) {
  // The room is counted for the long form in both modes; with displayOnly set, part of it stays
  // unused.
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"Ata(,,)") + LongestKeyword(AtaChannelKeywords) +
                               LongestKeyword(AtaDriveKeywords) + PrefixedHexMost(AtaNode::Lun));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"Ata(");
  // With displayOnly set, the channel and drive words are dropped together with their commas, so
  // Lun 0 prints as Ata(0x0).
  if (!displayOnly) {
    // KeywordOf gives null for a value without a keyword, as FormatUsbClass relies on. Folding
    // every value but 1 to 0 means that PutString gets one of two known entries: a stored 7 prints
    // the same word as a stored 0.
    out = PutString(
        out, KeywordOf(AtaChannelKeywords, NodeRead(node, AtaNode::PrimarySecondary) == 1 ? 1 : 0));
    *out++ = u',';
    out = PutString(out,
                    KeywordOf(AtaDriveKeywords, NodeRead(node, AtaNode::SlaveMaster) == 1 ? 1 : 0));
    *out++ = u',';
  }
  out = PutPrefixedHex(out, NodeRead(node, AtaNode::Lun));
  *out++ = u')';
  EndNodeText(buffer, out);
}

// Pun comes first and Lun second, so Pun 2 and Lun 1 print as Scsi(0x2,0x1).
void FormatScsi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendTwoHexFields(buffer, u"Scsi(", node, ScsiNode::Pun, ScsiNode::Lun);
}

// WWN and Lun are read as whole numbers here, while FormatFibreEx prints its two fields byte by
// byte. The same stored bytes can therefore give different digits in the two texts, and the
// helpers are not interchangeable.
void FormatFibre(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendTwoHexFields(buffer, u"Fibre(", node, FibreNode::WWN, FibreNode::Lun);
}

// The two big-endian fields print byte by byte in node order.
void FormatFibreEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"FibreEx(,)") + PrefixedHexMost(FibreExNode::WWN) +
                                         PrefixedHexMost(FibreExNode::Lun));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"FibreEx(");
  out = PutBigEndianHex(out, node, FibreExNode::WWN);
  *out++ = u',';
  out = PutBigEndianHex(out, node, FibreExNode::Lun);
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatSasEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  // The literal counts the name, both parentheses and the three commas; the four bounds after it
  // stand for the fields in the order in which they are printed.
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"SasEx(,,,)") + PrefixedHexMost(SasExNode::SasAddress) +
                               PrefixedHexMost(SasExNode::Lun) +
                               PrefixedHexMost(SasExNode::RelativeTargetPort) + SasTopologyMost);
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"SasEx(");
  out = PutBigEndianHex(out, node, SasExNode::SasAddress);
  *out++ = u',';
  out = PutBigEndianHex(out, node, SasExNode::Lun);
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, SasExNode::RelativeTargetPort));
  *out++ = u',';
  // The topology is the one field not printed as a plain number. PutSasTopology decides its text,
  // and SasTopologyMost is the share of the room kept for it, so the two must change together.
  out = PutSasTopology(out, NodeRead(node, SasExNode::DeviceTopology), 0);
  *out++ = u')';
  EndNodeText(buffer, out);
}

// The EUI-64 bytes print last to first, as %02x joined by '-'.
void FormatNVMe(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  // Each EUI-64 byte takes two digits, with a dash between neighbours: 8 bytes give 16 digits and
  // 7 dashes, which is 3 * 8 - 1 = 23. The comma before the first byte is already counted in the
  // literal.
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"NVMe(,)") + PrefixedHexMost(NVMeNode::NamespaceId) +
                                         3 * NVMeNode::Eui64.Width - 1);
  if (out == nullptr) {
    return;
  }
  const UINT8* eui = NodeAt(node, NVMeNode::Eui64);
  out = PutText(out, u"NVMe(");
  out = PutPrefixedHex(out, NodeRead(node, NVMeNode::NamespaceId));
  // The index is unsigned, so the loop runs from the width down to 1 and reads the byte at i - 1;
  // a test for i >= 0 would never end it. The first pass writes the comma that closes the
  // namespace field, later passes a dash. Stored bytes 01 02 03 04 05 06 07 08 print as
  // 08-07-06-05-04-03-02-01.
  for (UINTN i = NVMeNode::Eui64.Width; i != 0; --i) {
    *out++ = i == NVMeNode::Eui64.Width ? u',' : u'-';
    out = PutHexBytes(out, eui + i - 1, 1);
  }
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatUFS(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendTwoHexFields(buffer, u"UFS(", node, UFSNode::Pun, UFSNode::Lun);
}

// Slot 0 prints as SD(0x0); the number is shown as stored, with nothing added.
void FormatSD(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendOneHexField(buffer, u"SD(", node, SDNode::SlotNumber);
}

void FormateMMC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendOneHexField(buffer, u"eMMC(", node, eMMCNode::SlotNumber);
}

// The GUID prints as sixteen digits, %016lx.
void FormatI1394(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  // Two digits for each byte of the field and no 0x prefix, so PrefixedHexMost is not used for
  // this bound.
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"I1394()") + 2 * I1394Node::Guid.Width);
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"I1394(");
  // The digit count is fixed, so leading zeros are kept: 0x1234 prints as 0000000000001234.
  out = PutHex(out, NodeRead(node, I1394Node::Guid), 2 * I1394Node::Guid.Width);
  *out++ = u')';
  EndNodeText(buffer, out);
}

// The parent port comes before the interface: port 2 with interface 0 prints as USB(0x2,0x0).
void FormatUSB(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendTwoHexFields(buffer, u"USB(", node, USBNode::ParentPortNumber, USBNode::InterfaceNumber);
}

// The serial number runs to its zero character or the node's end.
void FormatUsbWwid(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINTN length = NodeLength(node);
  const UINTN serial = UsbWwidNode::SerialNumber.Offset;
  // The serial number is stored in two-byte characters, so 10 bytes after its offset need room for
  // 5, and an odd last byte adds none. The length test comes first because the subtraction is
  // unsigned: for a node that ends before the serial number it would wrap to a huge count.
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"UsbWwid(,,,\"\")") + PrefixedHexMost(UsbWwidNode::VendorId) +
                               PrefixedHexMost(UsbWwidNode::ProductId) +
                               PrefixedHexMost(UsbWwidNode::InterfaceNumber) +
                               (length > serial ? (length - serial) / 2 : 0));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"UsbWwid(");
  out = PutPrefixedHex(out, NodeRead(node, UsbWwidNode::VendorId));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, UsbWwidNode::ProductId));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, UsbWwidNode::InterfaceNumber));
  // The quotes are written even when the serial number is empty, so the text keeps four fields, as
  // in UsbWwid(0x1234,0x5678,0x0,"").
  out = PutText(out, u",\"");
  out = PutWideField(out, NodeBytes(node), serial, length);
  out = PutText(out, u"\")");
  EndNodeText(buffer, out);
}

void FormatUnit(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendOneHexField(buffer, u"Unit(", node, UnitNode::Lun);
}

// A named class prints its name and four fields; an application-specific
// subclass with a name its name and three; any other the five fields.
void FormatUsbClass(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  // The 2 is for the parentheses. The last term allows four one-byte fields and four commas, while
  // the longest form prints three such fields and four commas. The name is counted from the
  // application keywords alone, so the bound relies on no class keyword being longer than the
  // longest of those by more than the spare characters.
  CHAR16* out = NodeTextRoom(buffer, LongestKeyword(UsbApplicationKeywords) + 2 +
                                         PrefixedHexMost(UsbClassNode::VendorId) +
                                         PrefixedHexMost(UsbClassNode::ProductId) +
                                         4 * (PrefixedHexMost(UsbClassNode::DeviceClass) + 1));
  if (out == nullptr) {
    return;
  }
  const UINT8 deviceClass = NodeRead(node, UsbClassNode::DeviceClass);
  const UINT8 subClass = NodeRead(node, UsbClassNode::DeviceSubClass);
  const CHAR16* name = KeywordOf(UsbClassKeywords, deviceClass);
  // The subclass is looked up only under the application class, because the same subclass number
  // under another class must not pick one of these names.
  const CHAR16* application =
      deviceClass == UsbApplicationClass ? KeywordOf(UsbApplicationKeywords, subClass) : nullptr;
  out = PutString(out, name != nullptr ? name : application != nullptr ? application : u"UsbClass");
  *out++ = u'(';
  out = PutPrefixedHex(out, NodeRead(node, UsbClassNode::VendorId));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, UsbClassNode::ProductId));
  *out++ = u',';
  // The class number is printed only if the name in front does not already imply it. With no
  // keyword for class 0x20, vendor 1, product 2, subclass 3 and protocol 4 print as
  // UsbClass(0x1,0x2,0x20,0x3,0x4).
  if (name == nullptr && application == nullptr) {
    out = PutPrefixedHex(out, deviceClass);
    *out++ = u',';
  }
  // The subclass is left out only when the application keyword is the name that was printed. A
  // class keyword wins over an application keyword, and then the subclass still has to be shown,
  // since the class name says nothing about it.
  if (application == nullptr || name != nullptr) {
    out = PutPrefixedHex(out, subClass);
    *out++ = u',';
  }
  out = PutPrefixedHex(out, NodeRead(node, UsbClassNode::DeviceProtocol));
  *out++ = u')';
  EndNodeText(buffer, out);
}

// Unlike FormatAta, this routine ignores displayOnly, so all three numbers appear in both modes.
void FormatSata(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"Sata(,,)") + PrefixedHexMost(SataNode::HbaPortNumber) +
                               PrefixedHexMost(SataNode::PortMultiplierPortNumber) +
                               PrefixedHexMost(SataNode::Lun));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"Sata(");
  out = PutPrefixedHex(out, NodeRead(node, SataNode::HbaPortNumber));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, SataNode::PortMultiplierPortNumber));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, SataNode::Lun));
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatI2O(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendOneHexField(buffer, u"I2O(", node, I2ONode::Tid);
}

void FormatInfiniband(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  // The port GID is counted with GuidMost, as it prints in GUID form, and the other four fields as
  // prefixed hex numbers.
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"Infiniband(,,,,)") +
                                         PrefixedHexMost(InfinibandNode::ResourceFlags) + GuidMost +
                                         PrefixedHexMost(InfinibandNode::ServiceId) +
                                         PrefixedHexMost(InfinibandNode::TargetPortId) +
                                         PrefixedHexMost(InfinibandNode::DeviceId));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"Infiniband(");
  out = PutPrefixedHex(out, NodeRead(node, InfinibandNode::ResourceFlags));
  *out++ = u',';
  // PutGuid works from the address of the bytes inside the node, so this field is fetched with
  // NodeAt and not with NodeRead like its neighbours.
  out = PutGuid(out, NodeAt(node, InfinibandNode::PortGid));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, InfinibandNode::ServiceId));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, InfinibandNode::TargetPortId));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, InfinibandNode::DeviceId));
  *out++ = u')';
  EndNodeText(buffer, out);
}
