// Hardware (type 1), ACPI (type 2) and vendor-defined (types 1, 3, 4) nodes.
#include "devpath/format/FormatHardwareAcpiVendor.h"

#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeFormatterTable.h"
#include "devpath/format/NodeTextWriters.h"
#include "lib/memory/GuidEquals.h"
#include "uefi/DevicePathGuids.h"
#include "uefi/NodeKeywords.h"

namespace {

// The seven-character EISA-ID text of a packed ID, such as PNP0A03: three
// letters from 5-bit codes, then the product number as %04X.
constexpr UINT64 EisaIdMost = 7;
// The low 16 bits hold three 5-bit letter codes, first letter highest, and adding 0x40 turns code
// 1 into "A". For 0x0A0341D0 the low half 0x41D0 gives codes 16, 14 and 16, so "PNP", and the high
// half gives 0A03. A code of 0 becomes "@", so an ID of 0 prints as @@@0000.
CHAR16* PutEisaId(CHAR16* out, UINT32 id) {
  *out++ = static_cast<CHAR16>(((id >> 10) & 0x1F) + 0x40);
  *out++ = static_cast<CHAR16>(((id >> 5) & 0x1F) + 0x40);
  *out++ = static_cast<CHAR16>((id & 0x1F) + 0x40);
  return PutHex(out, id >> 16, 4);
}

// PciRoot(0x%x) or PciRoot(%a) and the same for PcieRoot: the display text
// of an AcpiEx node whose HID or CID names a PCI root bridge.
CHAR16* PutAcpiExRoot(CHAR16* out, const CHAR16* name, UINT32 uid, const UINT8* bytes, UINTN uidStr,
                      UINTN length) {
  out = PutString(out, name);
  *out++ = u'(';
  UINTN next = 0;
  // A nonzero number wins over the string; the UID string is printed only when the number is 0.
  out = uid != 0 ? PutPrefixedHex(out, uid) : PutAsciiField(out, bytes, uidStr, length, &next);
  *out++ = u')';
  return out;
}

// The vendor shortcuts that read fields beyond the GUID.
void AppendFlowControl(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node) {
  // Higher bits of the map do not reach the text: a map of 6 is masked to 2 and prints the same
  // keyword as 2.
  const UINT32 map = NodeRead(node, UartFlowCtrlNode::FlowControlMap) & 3;
  const CHAR16* name = KeywordOf(FlowControlKeywords, map);
  if (name == nullptr) {
    return; // a map of 3 has no text: the walker prints the generic form
  }
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"UartFlowCtrl()") + LongestKeyword(FlowControlKeywords));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"UartFlowCtrl(");
  out = PutString(out, name);
  *out++ = u')';
  EndNodeText(buffer, out);
}

void AppendSas(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node) {
  // One reservation covers the widest value of every field, since the Put calls below receive no
  // limit. A field added to the text must be added to this sum too.
  constexpr UINT64 most = TextMost(u"SAS(,,,,)") + PrefixedHexMost(SASNode::SasAddress) +
                          PrefixedHexMost(SASNode::Lun) +
                          PrefixedHexMost(SASNode::RelativeTargetPort) + SasTopologyMost +
                          PrefixedHexMost(SASNode::Reserved);
  CHAR16* out = NodeTextRoom(buffer, most);
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"SAS(");
  out = PutPrefixedHex(out, NodeRead(node, SASNode::SasAddress));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, SASNode::Lun));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, SASNode::RelativeTargetPort));
  *out++ = u',';
  // No comma is written here before the last field, unlike after the others: the separator is
  // handed to PutSasTopology instead.
  out = PutSasTopology(out, NodeRead(node, SASNode::DeviceTopology), u',');
  out = PutPrefixedHex(out, NodeRead(node, SASNode::Reserved));
  *out++ = u')';
  EndNodeText(buffer, out);
}

// The shortcut text of a messaging vendor node with a well-known GUID; false
// when its GUID has none or the node is too short for it.
bool AppendVendorShortcut(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node,
                          const EFI_GUID& guid) {
  const UINTN length = NodeLength(node);
  // These rows print from the GUID alone, so they need no length check beyond the one FormatVendor
  // makes before it reads the GUID.
  for (const GuidKeyword& fixed : VendorFixedKeywords) {
    if (GuidEquals(guid, fixed.Guid)) {
      CHAR16* out = NodeTextRoom(buffer, LongestKeyword(VendorFixedKeywords) + 2);
      if (out != nullptr) {
        out = PutString(out, fixed.Word);
        out = PutText(out, u"()");
        EndNodeText(buffer, out);
      }
      // Also true when no room was given: the node counts as handled, and FormatVendor does not go
      // on to try the longer Ven form.
      return true;
    }
  }
  if (GuidEquals(guid, UartFlowControlGuid)) {
    // The length is checked before the map is read. False sends a shorter node back to
    // FormatVendor, which prints the GUID and whatever data bytes there are.
    if (length < UartFlowCtrlNode::Length) {
      return false;
    }
    // The result is true even for a map of 3, where nothing is appended. Returning false there
    // would make FormatVendor write its Ven text, and the walker would no longer find the node
    // without text.
    AppendFlowControl(buffer, node);
    return true;
  }
  if (GuidEquals(guid, SasGuid)) {
    if (length < SASNode::Length) {
      return false;
    }
    AppendSas(buffer, node);
    return true;
  }
  return false;
}

// The short name of an ACPI node's packed HID (PciRoot, Serial, ...), or
// null for a HID without one.
const CHAR16* AcpiShortName(UINT32 hid) {
  // The letters must be checked first because the table is keyed by product number alone. HID
  // 0x0A0341D0 passes and is looked up as 0x0A03; the same product number under other letters must
  // not get the PNP device's name.
  if ((hid & 0xFFFF) != AcpiNode::PnpEisaPrefix) {
    return nullptr;
  }
  return KeywordOf(AcpiShortNameKeywords, hid >> 16);
}

} // namespace

// The order here is the one the other fixed-form routines follow: reserve the widest text, return
// if there is no room, write through the raw pointer, then pass the position after the last
// character to EndNodeText.
void FormatPci(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"Pci(,)") + PrefixedHexMost(PciNode::Device) +
                                         PrefixedHexMost(PciNode::Function));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"Pci(");
  out = PutPrefixedByteHex(out, NodeRead(node, PciNode::Device));
  *out++ = u',';
  // The text has device before function, while the node stores the function byte first.
  out = PutPrefixedByteHex(out, NodeRead(node, PciNode::Function));
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatPcCard(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"PcCard()") + PrefixedHexMost(PcCardNode::FunctionNumber));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"PcCard(");
  out = PutPrefixedHex(out, NodeRead(node, PcCardNode::FunctionNumber));
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatMemoryMapped(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN,
                        BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"MemoryMapped(,,)") +
                                         PrefixedHexMost(MemoryMappedNode::MemoryType) +
                                         PrefixedHexMost(MemoryMappedNode::StartAddress) +
                                         PrefixedHexMost(MemoryMappedNode::EndAddress));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"MemoryMapped(");
  out = PutPrefixedHex(out, NodeRead(node, MemoryMappedNode::MemoryType));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, MemoryMappedNode::StartAddress));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, MemoryMappedNode::EndAddress));
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatCtrl(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out =
      NodeTextRoom(buffer, TextMost(u"Ctrl()") + PrefixedHexMost(CtrlNode::ControllerNumber));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"Ctrl(");
  out = PutPrefixedHex(out, NodeRead(node, CtrlNode::ControllerNumber));
  *out++ = u')';
  EndNodeText(buffer, out);
}

void FormatBMC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"BMC(,)") + PrefixedHexMost(BMCNode::InterfaceType) +
                                         PrefixedHexMost(BMCNode::BaseAddress));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"BMC(");
  out = PutPrefixedHex(out, NodeRead(node, BMCNode::InterfaceType));
  *out++ = u',';
  // In the UEFI layout this eight-byte field starts at byte 5, right after the one-byte interface
  // type, so it is not aligned. Keep reading it through NodeRead, not through a UINT64 pointer.
  out = PutPrefixedHex(out, NodeRead(node, BMCNode::BaseAddress));
  *out++ = u')';
  EndNodeText(buffer, out);
}

// A PNP HID prints its short name, or Acpi(PNP%04x,...); any other HID
// Acpi(0x%08x,...).
void FormatAcpi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  // Sized for the form with the full HID, which takes 17 characters beside the UID; the PNP form
  // takes 14.
  constexpr UINT64 most = TextMost(u"Acpi(0x,)") + 8 + PrefixedHexMost(AcpiNode::UID);
  // The short-name form depends on the keyword table, so a keyword too long for this room stops
  // the build instead of overrunning the reservation.
  static_assert(most >= LongestKeyword(AcpiShortNameKeywords) + 2 + PrefixedHexMost(AcpiNode::UID));
  CHAR16* out = NodeTextRoom(buffer, most);
  if (out == nullptr) {
    return;
  }
  const UINT32 hid = NodeRead(node, AcpiNode::HID);
  const CHAR16* name = AcpiShortName(hid);
  if (name != nullptr) {
    out = PutString(out, name);
    *out++ = u'(';
  } else if ((hid & 0xFFFF) == AcpiNode::PnpEisaPrefix) {
    out = PutText(out, u"Acpi(PNP");
    // Reached for PNP HIDs without a short name: 0x010341D0 prints PNP0103, the letters coming
    // from the literal and only the high half from the HID.
    out = PutHex(out, hid >> 16, 4);
    *out++ = u',';
  } else {
    out = PutText(out, u"Acpi(0x");
    out = PutHex(out, hid, 8);
    *out++ = u',';
  }
  out = PutPrefixedHex(out, NodeRead(node, AcpiNode::UID));
  *out++ = u')';
  EndNodeText(buffer, out);
}

// The three strings follow one another, each up to its zero byte; one that
// does not end inside the node takes the node's remaining bytes, and the
// strings after it are then empty.
void FormatAcpiEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                  BOOLEAN) {
  const UINT8* bytes = NodeBytes(node);
  const UINTN length = NodeLength(node);
  const UINT32 hid = NodeRead(node, AcpiExNode::HID);
  const UINT32 uid = NodeRead(node, AcpiExNode::UID);
  const UINT32 cid = NodeRead(node, AcpiExNode::CID);
  const UINTN hidStr = AcpiExNode::HIDSTR.Offset;
  // In the node the UID string comes before the CID string. With strings from offset 16 holding
  // "", "AB" and "", hidStr is 16, uidStr 17 and cidStr 20.
  const UINTN uidStr = NodeAsciiNext(bytes, hidStr, length);
  const UINTN cidStr = NodeAsciiNext(bytes, uidStr, length);
  // Every string byte prints as at most one character.
  const UINT64 most = TextMost(u"AcpiEx(,,0x,,,)") + 2 * EisaIdMost + 8 + (length - hidStr);
  // The full six-field form is the longest: 37 characters plus the string bytes, against 20 for
  // PcieRoot with a number and 25 plus the UID string for AcpiExp. The subtraction is unsigned, so
  // the node must reach at least hidStr.
  CHAR16* out = NodeTextRoom(buffer, most);
  if (out == nullptr) {
    return;
  }
  const UINT32 hidProduct = hid >> 16;
  const UINT32 cidProduct = cid >> 16;
  // An offset can equal the node's length when an earlier string has no zero byte, so the bound is
  // tested before the byte is read.
  const auto empty = [bytes, length](UINTN offset) {
    return offset >= length || bytes[offset] == 0;
  };
  UINTN next = 0;
  // The HID decides before the CID. A PCIe bridge with HID PNP0A08 and compatible ID PNP0A03 fails
  // this test because of its HID and prints as PcieRoot in the next branch.
  if (displayOnly &&
      (hidProduct == AcpiNode::ProductPciRoot ||
       (cidProduct == AcpiNode::ProductPciRoot && hidProduct != AcpiNode::ProductPcieRoot))) {
    out = PutAcpiExRoot(out, u"PciRoot", uid, bytes, uidStr, length);
  } else if (displayOnly &&
             (hidProduct == AcpiNode::ProductPcieRoot || cidProduct == AcpiNode::ProductPcieRoot)) {
    out = PutAcpiExRoot(out, u"PcieRoot", uid, bytes, uidStr, length);
  } else if (empty(hidStr) && empty(cidStr) && !empty(uidStr)) {
    out = PutText(out, u"AcpiExp(");
    out = PutEisaId(out, hid);
    *out++ = u',';
    // A missing CID prints as a plain 0, where PutEisaId would give @@@0000.
    out = cid == 0 ? PutText(out, u"0") : PutEisaId(out, cid);
    *out++ = u',';
    out = PutAsciiField(out, bytes, uidStr, length, &next);
    *out++ = u')';
  } else if (displayOnly) {
    out = PutText(out, u"AcpiEx(");
    // The display form has three slots instead of six: each shows its number, or its string when
    // the number is 0.
    out = hid == 0 ? PutAsciiField(out, bytes, hidStr, length, &next) : PutEisaId(out, hid);
    *out++ = u',';
    out = cid == 0 ? PutAsciiField(out, bytes, cidStr, length, &next) : PutEisaId(out, cid);
    *out++ = u',';
    out = uid == 0 ? PutAsciiField(out, bytes, uidStr, length, &next) : PutPrefixedHex(out, uid);
    *out++ = u')';
  } else {
    out = PutText(out, u"AcpiEx(");
    out = PutEisaId(out, hid);
    *out++ = u',';
    out = PutEisaId(out, cid);
    *out++ = u',';
    out = PutPrefixedHex(out, uid);
    *out++ = u',';
    out = PutAsciiField(out, bytes, hidStr, length, &next);
    *out++ = u',';
    // The text puts the CID string before the UID string, the reverse of the node. That is why the
    // offsets are worked out beforehand and next is not used to step along.
    out = PutAsciiField(out, bytes, cidStr, length, &next);
    *out++ = u',';
    out = PutAsciiField(out, bytes, uidStr, length, &next);
    *out++ = u')';
  }
  EndNodeText(buffer, out);
}

// A node too short for its first ADR prints in the generic form.
void FormatAcpiAdr(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINTN length = NodeLength(node);
  if (length < AcpiAdrNode::MinimumLength) {
    AppendGenericNode(buffer, node);
    return;
  }
  constexpr NodeField<UINT32> first = AcpiAdrNode::ADR;
  // Rounding down keeps the loop's reads inside the node: a length of 12 gives (12 - 4) / 4 = 2
  // values. The length check above ensures at least one.
  const UINTN count = (length - first.Offset) / first.Width;
  // The extra 1 per value pays for its comma.
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"AcpiAdr()") + count * (PrefixedHexMost(first) + 1));
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"AcpiAdr(");
  for (UINTN i = 0; i < count; ++i) {
    if (i != 0) {
      *out++ = u',';
    }
    out = PutPrefixedHex(out, ReadUnaligned32(NodeAt(node, first) + first.Width * i));
  }
  *out++ = u')';
  EndNodeText(buffer, out);
}

// A node too short for its GUID prints in the generic form; a shortcut whose
// fields the node does not hold is not taken.
void FormatVendor(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN,
                  BOOLEAN allowShortcuts) {
  const UINTN length = NodeLength(node);
  // This must come before the GUID is read and before the data length is computed below, where a
  // shorter node would make the unsigned subtraction wrap.
  if (length < VendorNode::MinimumLength) {
    AppendGenericNode(buffer, node);
    return;
  }
  const EFI_GUID guid = NodeRead(node, VendorNode::VendorGuid);
  // AppendVendorShortcut writes to the buffer, so it has to stay last in this condition, after the
  // node type and the caller's choice have been tested.
  if (node->Type == MESSAGING_DEVICE_PATH && allowShortcuts &&
      AppendVendorShortcut(buffer, node, guid)) {
    return;
  }
  // The data starts at byte 20, after the 4-byte header and 16-byte GUID. A node of 23 bytes has 3
  // data bytes and needs 6 hex digits.
  const UINTN data = length - VendorNode::Data.Offset;
  CHAR16* out = NodeTextRoom(buffer, TextMost(u"Ven(,)") + LongestKeyword(VendorTypeKeywords) +
                                         GuidMost + 2 * data);
  if (out == nullptr) {
    return;
  }
  out = PutText(out, u"Ven");
  // LongestKeyword counts table rows only, so VendorTypeOther must not be longer than the longest
  // of them.
  out = PutString(out, KeywordOr(VendorTypeKeywords, node->Type, VendorTypeOther));
  *out++ = u'(';
  out = PutGuid(out, NodeAt(node, VendorNode::VendorGuid));
  // A node that ends with its GUID gets no comma, so the text has one argument rather than an
  // empty second one.
  if (data != 0) {
    *out++ = u',';
    out = PutHexBytes(out, NodeAt(node, VendorNode::Data), data);
  }
  *out++ = u')';
  EndNodeText(buffer, out);
}
