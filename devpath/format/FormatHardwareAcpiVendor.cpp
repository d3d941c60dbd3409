// Hardware (type 1), ACPI (type 2) and vendor-defined (types 1, 3, 4) nodes.
#include "devpath/format/FormatHardwareAcpiVendor.h"

#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeFormatterTable.h"
#include "lib/memory/GuidEquals.h"
#include "lib/memory/Pool.h"
#include "uefi/DevicePathGuids.h"

namespace {

constexpr UINT32 PnpEisaLetters = 0x41D0;

struct AcpiShortNameEntry {
  UINT16 Product;
  const CHAR16* Name;
};

constexpr AcpiShortNameEntry AcpiShortNames[] = {
    {0x0A03, u"PciRoot"},  {0x0A08, u"PcieRoot"}, {0x0604, u"Floppy"},
    {0x0301, u"Keyboard"}, {0x0501, u"Serial"},   {0x0401, u"ParallelPort"},
};

// The seven-character EISA-ID text of a packed ID, such as PNP0A03.
void EisaIdText(UINT32 id, CHAR16 (&text)[11]) {
  FormatToWideBuffer(text, sizeof text, u"%c%c%c%04X", ((id >> 10) & 0x1F) + 0x40,
                     ((id >> 5) & 0x1F) + 0x40, (id & 0x1F) + 0x40, id >> 16);
}

enum VendorShortcut : UINT8 { ShortcutFixedText, ShortcutFlowControl, ShortcutSas };

struct VendorShortcutEntry {
  EFI_GUID Guid;
  VendorShortcut Kind;
  const CHAR16* Text;
  UINT16 MinimumLength; // the bytes the shortcut's text reads
};

constexpr VendorShortcutEntry VendorShortcuts[] = {
    {PcAnsiGuid, ShortcutFixedText, u"VenPcAnsi()", VenMsgNode::MinimumLength},
    {Vt100Guid, ShortcutFixedText, u"VenVt100()", VenMsgNode::MinimumLength},
    {Vt100PlusGuid, ShortcutFixedText, u"VenVt100Plus()", VenMsgNode::MinimumLength},
    {VtUtf8Guid, ShortcutFixedText, u"VenUtf8()", VenMsgNode::MinimumLength},
    {UartFlowControlGuid, ShortcutFlowControl, nullptr, UartFlowCtrlNode::Length},
    {SasGuid, ShortcutSas, nullptr, SASNode::Length},
    {DebugPortGuid, ShortcutFixedText, u"DebugPort()", VenMsgNode::MinimumLength},
};

constexpr const CHAR16* FlowControlNames[] = {u"None", u"Hardware", u"XonXoff"};

void AppendVendorShortcut(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node,
                          const VendorShortcutEntry& shortcut) {
  switch (shortcut.Kind) {
  case ShortcutFixedText:
    AppendFormattedUnchecked(buffer, shortcut.Text);
    return;
  case ShortcutFlowControl: {
    const UINT32 map = NodeRead(node, UartFlowCtrlNode::FlowControlMap) & 3;
    if (map < 3) {
      AppendFormatted(buffer, u"UartFlowCtrl(%s)", FlowControlNames[map]);
    }
    return;
  }
  case ShortcutSas:
    AppendFormatted(buffer, u"SAS(0x%lx,0x%lx,0x%x,", NodeRead(node, SASNode::SasAddress),
                    NodeRead(node, SASNode::Lun), NodeRead(node, SASNode::RelativeTargetPort));
    AppendSasTopology(buffer, NodeRead(node, SASNode::DeviceTopology), u",");
    AppendFormatted(buffer, u"0x%x)", NodeRead(node, SASNode::Reserved));
    return;
  }
}

} // namespace

const CHAR16* AcpiShortName(UINT32 hid) {
  if ((hid & 0xFFFF) != PnpEisaLetters) {
    return nullptr;
  }
  for (const AcpiShortNameEntry& entry : AcpiShortNames) {
    if (entry.Product == hid >> 16) {
      return entry.Name;
    }
  }
  return nullptr;
}

void FormatPci(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Pci(0x%x,0x%x)", NodeRead(node, PciNode::Device),
                  NodeRead(node, PciNode::Function));
}

void FormatPcCard(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"PcCard(0x%x)", NodeRead(node, PcCardNode::FunctionNumber));
}

void FormatMemoryMapped(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN,
                        BOOLEAN) {
  AppendFormatted(
      buffer, u"MemoryMapped(0x%x,0x%lx,0x%lx)", NodeRead(node, MemoryMappedNode::MemoryType),
      NodeRead(node, MemoryMappedNode::StartAddress), NodeRead(node, MemoryMappedNode::EndAddress));
}

void FormatCtrl(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"Ctrl(0x%x)", NodeRead(node, CtrlNode::ControllerNumber));
}

void FormatBMC(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  AppendFormatted(buffer, u"BMC(0x%x,0x%lx)", NodeRead(node, BMCNode::InterfaceType),
                  NodeRead(node, BMCNode::BaseAddress));
}

void FormatAcpi(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINT32 hid = NodeRead(node, AcpiNode::HID);
  const UINT32 uid = NodeRead(node, AcpiNode::UID);
  if ((hid & 0xFFFF) != PnpEisaLetters) {
    AppendFormatted(buffer, u"Acpi(0x%08x,0x%x)", hid, uid);
    return;
  }
  const CHAR16* name = AcpiShortName(hid);
  if (name != nullptr) {
    AppendFormatted(buffer, u"%s(0x%x)", name, uid);
    return;
  }
  AppendFormatted(buffer, u"Acpi(PNP%04x,0x%x)", hid >> 16, uid);
}

// A string that does not end inside the node takes the node's remaining bytes
// (through a terminated copy); the strings after it are then empty.
void FormatAcpiEx(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                  BOOLEAN) {
  const UINT8* bytes = NodeBytes(node);
  const UINTN length = NodeLength(node);
  const UINT32 hid = NodeRead(node, AcpiExNode::HID);
  const UINT32 uid = NodeRead(node, AcpiExNode::UID);
  const UINT32 cid = NodeRead(node, AcpiExNode::CID);
  NodeAsciiText hidStr;
  NodeAsciiText uidStr;
  NodeAsciiText cidStr;
  uidStr.Copy = nullptr;
  cidStr.Copy = nullptr;
  if (!TakeNodeAscii(buffer, bytes, AcpiExNode::HIDSTR.Offset, length, &hidStr)) {
    return;
  }
  if (!TakeNodeAscii(buffer, bytes, hidStr.NextOffset, length, &uidStr) ||
      !TakeNodeAscii(buffer, bytes, uidStr.NextOffset, length, &cidStr)) {
    PoolFree(hidStr.Copy);
    PoolFree(uidStr.Copy);
    return;
  }

  const UINT32 hidProduct = hid >> 16;
  const UINT32 cidProduct = cid >> 16;
  bool done = false;
  if (displayOnly) {
    if (hidProduct == 0x0A03 || (cidProduct == 0x0A03 && hidProduct != 0x0A08)) {
      if (uid != 0) {
        AppendFormatted(buffer, u"PciRoot(0x%x)", uid);
      } else {
        AppendFormatted(buffer, u"PciRoot(%a)", uidStr.Text);
      }
      done = true;
    } else if (hidProduct == 0x0A08 || cidProduct == 0x0A08) {
      if (uid != 0) {
        AppendFormatted(buffer, u"PcieRoot(0x%x)", uid);
      } else {
        AppendFormatted(buffer, u"PcieRoot(%a)", uidStr.Text);
      }
      done = true;
    }
  }
  if (!done) {
    CHAR16 hidText[11];
    CHAR16 cidText[11];
    EisaIdText(hid, hidText);
    EisaIdText(cid, cidText);
    if (hidStr.Text[0] == 0 && cidStr.Text[0] == 0 && uidStr.Text[0] != 0) {
      if (cid == 0) {
        AppendFormatted(buffer, u"AcpiExp(%s,0,%a)", hidText, uidStr.Text);
      } else {
        AppendFormatted(buffer, u"AcpiExp(%s,%s,%a)", hidText, cidText, uidStr.Text);
      }
    } else if (displayOnly) {
      if (hid == 0) {
        AppendFormatted(buffer, u"AcpiEx(%a,", hidStr.Text);
      } else {
        AppendFormatted(buffer, u"AcpiEx(%s,", hidText);
      }
      if (cid == 0) {
        AppendFormatted(buffer, u"%a,", cidStr.Text);
      } else {
        AppendFormatted(buffer, u"%s,", cidText);
      }
      if (uid == 0) {
        AppendFormatted(buffer, u"%a)", uidStr.Text);
      } else {
        AppendFormatted(buffer, u"0x%x)", uid);
      }
    } else {
      AppendFormatted(buffer, u"AcpiEx(%s,%s,0x%x,%a,%a,%a)", hidText, cidText, uid, hidStr.Text,
                      cidStr.Text, uidStr.Text);
    }
  }
  PoolFree(hidStr.Copy);
  PoolFree(uidStr.Copy);
  PoolFree(cidStr.Copy);
}

// A node too short for its first ADR prints in the generic form.
void FormatAcpiAdr(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN, BOOLEAN) {
  const UINTN length = NodeLength(node);
  if (length < AcpiAdrNode::MinimumLength) {
    AppendGenericNode(buffer, node);
    return;
  }
  constexpr NodeField<UINT32> first = AcpiAdrNode::ADR;
  AppendFormatted(buffer, u"AcpiAdr(0x%x", NodeRead(node, first));
  const UINTN further = (length - first.End()) / first.Width;
  for (UINTN i = 0; i < further; ++i) {
    AppendFormatted(buffer, u",0x%x", ReadUnaligned32(NodeAt(node, first) + first.Width * (i + 1)));
  }
  AppendFormatted(buffer, u")");
}

// A node too short for its GUID prints in the generic form; a shortcut whose
// fields the node does not hold is not taken.
void FormatVendor(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN,
                  BOOLEAN allowShortcuts) {
  const UINTN length = NodeLength(node);
  if (length < VendorNode::MinimumLength) {
    AppendGenericNode(buffer, node);
    return;
  }
  const EFI_GUID guid = NodeRead(node, VendorNode::VendorGuid);
  if (node->Type == MESSAGING_DEVICE_PATH && allowShortcuts) {
    for (const VendorShortcutEntry& shortcut : VendorShortcuts) {
      if (GuidEquals(guid, shortcut.Guid)) {
        if (length >= shortcut.MinimumLength) {
          AppendVendorShortcut(buffer, node, shortcut);
          return;
        }
        break;
      }
    }
  }
  const CHAR16* typeWord = node->Type == HARDWARE_DEVICE_PATH    ? u"Hw"
                           : node->Type == MESSAGING_DEVICE_PATH ? u"Msg"
                           : node->Type == MEDIA_DEVICE_PATH     ? u"Media"
                                                                 : u"?";
  if (length == VendorNode::Data.Offset) {
    AppendFormatted(buffer, u"Ven%s(%g)", typeWord, &guid);
    return;
  }
  AppendFormatted(buffer, u"Ven%s(%g,", typeWord, &guid);
  AppendHexBytes(buffer, NodeAt(node, VendorNode::Data), length - VendorNode::Data.Offset);
  AppendFormatted(buffer, u")");
}
