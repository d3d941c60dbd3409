// Generic raw-data nodes, hardware nodes (type 1) and ACPI nodes (type 2).
#include "devpath/parse/ParseGenericHardwareAcpi.h"

#include "devpath/parse/ParseShared.h"
#include "lib/memory/Unaligned.h"

namespace {

constexpr UINTN AdrWidth = AcpiAdrNode::ADR.Width;

// Writes the low bytes of the first count characters of an argument and a
// zero byte at output (null: nothing); returns the position after the zero.
UINT8* StoreZeroEndedBytes(const NodeArguments& in, const Argument& argument, UINTN count,
                           UINT8* output) {
  if (output == nullptr) {
    return nullptr;
  }
  for (UINTN i = 0; i < count; ++i) {
    output[i] = static_cast<UINT8>(in.Text()[argument.Offset + i]);
  }
  output[count] = 0;
  return output + count + 1;
}

} // namespace

bool ReadPath(NodeArguments& in) {
  const auto type = static_cast<UINT8>(in.Number(in.Next(), 8, BitsMax(8)));
  return ReadRawNode(in, type, in.Next());
}

bool ReadHardwarePath(NodeArguments& in) {
  return ReadRawNode(in, HARDWARE_DEVICE_PATH);
}
bool ReadAcpiPath(NodeArguments& in) {
  return ReadRawNode(in, ACPI_DEVICE_PATH);
}
bool ReadMsg(NodeArguments& in) {
  return ReadRawNode(in, MESSAGING_DEVICE_PATH);
}
bool ReadMediaPath(NodeArguments& in) {
  return ReadRawNode(in, MEDIA_DEVICE_PATH);
}
bool ReadBbsPath(NodeArguments& in) {
  return ReadRawNode(in, BBS_DEVICE_PATH);
}

bool ReadVenHw(NodeArguments& in) {
  return ReadVendorNode(in, VenHwNode::Type, VenHwNode::SubType);
}

bool ReadPci(NodeArguments& in) {
  const NodeOut node = in.New(PciNode::Type, PciNode::SubType, PciNode::Length);
  node.Put(PciNode::Device, in.Number(PciNode::Device));
  node.Put(PciNode::Function, in.Number(PciNode::Function));
  return node.Built();
}

bool ReadPcCard(NodeArguments& in) {
  const Argument function = in.Next();
  const NodeOut node = in.New(PcCardNode::Type, PcCardNode::SubType, PcCardNode::Length);
  node.Put(PcCardNode::FunctionNumber, in.Number(function, PcCardNode::FunctionNumber));
  return node.Built();
}

bool ReadMemoryMapped(NodeArguments& in) {
  const Argument memoryType = in.Next();
  const Argument start = in.Next();
  const Argument end = in.Next();
  const NodeOut node =
      in.New(MemoryMappedNode::Type, MemoryMappedNode::SubType, MemoryMappedNode::Length);
  node.Put(MemoryMappedNode::MemoryType, in.Number(memoryType, MemoryMappedNode::MemoryType));
  node.Put(MemoryMappedNode::StartAddress, in.Number(start, MemoryMappedNode::StartAddress));
  node.Put(MemoryMappedNode::EndAddress, in.Number(end, MemoryMappedNode::EndAddress));
  return node.Built();
}

bool ReadCtrl(NodeArguments& in) {
  const Argument controller = in.Next();
  const NodeOut node = in.New(CtrlNode::Type, CtrlNode::SubType, CtrlNode::Length);
  node.Put(CtrlNode::ControllerNumber, in.Number(controller, CtrlNode::ControllerNumber));
  return node.Built();
}

bool ReadBMC(NodeArguments& in) {
  const Argument interfaceType = in.Next();
  const Argument address = in.Next();
  const NodeOut node = in.New(BMCNode::Type, BMCNode::SubType, BMCNode::Length);
  node.Put(BMCNode::InterfaceType, in.Number(interfaceType, BMCNode::InterfaceType));
  // The base address is always hexadecimal, with or without the 0x prefix.
  node.Put(BMCNode::BaseAddress, in.HexNumber(address, BMCNode::BaseAddress));
  return node.Built();
}

bool ReadAcpi(NodeArguments& in) {
  const Argument hid = in.Next();
  const Argument uid = in.Next();
  const NodeOut node = in.New(AcpiNode::Type, AcpiNode::SubType, AcpiNode::Length);
  node.Put(AcpiNode::HID, in.EisaId(hid, false));
  node.Put(AcpiNode::UID, in.Number(uid, AcpiNode::UID));
  return node.Built();
}

bool ReadAcpiWellKnown(NodeArguments& in, UINT16 productNumber) {
  const NodeOut node = in.New(AcpiNode::Type, AcpiNode::SubType, AcpiNode::Length);
  node.Put(AcpiNode::HID, (static_cast<UINT32>(productNumber) << 16) | AcpiNode::PnpEisaPrefix);
  node.Put(AcpiNode::UID, in.Number(AcpiNode::UID));
  return node.Built();
}

bool ReadPciRoot(NodeArguments& in) {
  return ReadAcpiWellKnown(in, AcpiNode::ProductPciRoot);
}
bool ReadPcieRoot(NodeArguments& in) {
  return ReadAcpiWellKnown(in, AcpiNode::ProductPcieRoot);
}
bool ReadFloppy(NodeArguments& in) {
  return ReadAcpiWellKnown(in, AcpiNode::ProductFloppy);
}
bool ReadKeyboard(NodeArguments& in) {
  return ReadAcpiWellKnown(in, AcpiNode::ProductKeyboard);
}
bool ReadSerial(NodeArguments& in) {
  return ReadAcpiWellKnown(in, AcpiNode::ProductSerial);
}
bool ReadParallelPort(NodeArguments& in) {
  return ReadAcpiWellKnown(in, AcpiNode::ProductParallelPort);
}

bool ReadAcpiEx(NodeArguments& in) {
  const Argument hid = in.Next();
  const Argument cid = in.Next();
  const Argument uid = in.Next();
  const Argument hidString = in.Next();
  const Argument cidString = in.Next();
  const Argument uidString = in.Next();
  const UINTN hidLength = CappedLength(hidString);
  const UINTN cidLength = CappedLength(cidString);
  const UINTN uidLength = CappedLength(uidString);
  const NodeOut node = in.New(AcpiExNode::Type, AcpiExNode::SubType,
                              AcpiExNode::MinimumLength + hidLength + cidLength + uidLength);
  node.Put(AcpiExNode::HID, in.EisaId(hid, false));
  node.Put(AcpiExNode::CID, in.EisaId(cid, false));
  node.Put(AcpiExNode::UID, in.Number(uid, AcpiExNode::UID));
  in.TextBytes(hidString, 0, nullptr, 0);
  in.TextBytes(cidString, 0, nullptr, 0);
  in.TextBytes(uidString, 0, nullptr, 0);
  // The node holds the UID string before the CID string.
  UINT8* strings = StoreZeroEndedBytes(in, hidString, hidLength, node.At(AcpiExNode::HIDSTR));
  strings = StoreZeroEndedBytes(in, uidString, uidLength, strings);
  StoreZeroEndedBytes(in, cidString, cidLength, strings);
  return node.Built();
}

bool ReadAcpiExp(NodeArguments& in) {
  const Argument hid = in.Next();
  const Argument cid = in.Next();
  const Argument uidString = in.Next();
  const UINTN uidLength = CappedLength(uidString);
  const NodeOut node =
      in.New(AcpiExNode::Type, AcpiExNode::SubType, AcpiExNode::MinimumLength + uidLength);
  node.Put(AcpiExNode::HID, in.EisaId(hid, false));
  // A CID text that is empty or starts with the digit 0 stands for no CID.
  const UINT32 cidValue = in.EisaId(cid, true);
  const bool noCid = cid.Length == 0 || in.Text()[cid.Offset] == u'0';
  node.Put(AcpiExNode::CID, noCid ? 0 : cidValue);
  // An empty HIDSTR (one zero byte), then UIDSTR, then an empty CIDSTR.
  UINT8* uid = node.At(AcpiExNode::HIDSTR);
  in.TextBytes(uidString, uidLength, uid == nullptr ? nullptr : uid + 1, 0);
  return node.Built();
}

bool ReadAcpiAdr(NodeArguments& in) {
  // The values end at the first empty argument; the node is sized once from
  // their count, which stops once the values would pass a node's 65,535
  // bytes.
  constexpr UINTN MaximumValues =
      (DEVICE_PATH_NODE_MAX_LENGTH - AcpiAdrNode::ADR.Offset) / AdrWidth;
  const TextSpan all = in.All();
  UINTN count = 0;
  for (UINTN scan = 0; scan < all.Length && all.Chars[scan] != u',' && count <= MaximumValues;) {
    ++count;
    while (scan < all.Length && all.Chars[scan] != u',') {
      ++scan;
    }
    if (scan < all.Length) {
      ++scan;
    }
  }
  const NodeOut node = in.New(AcpiAdrNode::Type, AcpiAdrNode::SubType,
                              AcpiAdrNode::ADR.Offset + AdrWidth * (count == 0 ? 1 : count));
  if (!in.Strict()) {
    for (UINTN index = 0; index < count && node.Built(); ++index) {
      WriteUnaligned32(node.At(AcpiAdrNode::ADR) + AdrWidth * index,
                       static_cast<UINT32>(in.Number(in.Next(), AcpiAdrNode::ADR)));
    }
    return node.Built();
  }
  // Strict: every value up to the empty one, and nothing after it.
  bool listEnded = false;
  bool reported = false;
  while (in.More()) {
    const Argument value = in.Next();
    if (reported) {
      continue;
    }
    if (listEnded) {
      if (value.Length != 0) {
        in.Report(PathProblemKind::ArgumentAfterListEnd, value);
        reported = true;
      }
    } else if (value.Length == 0) {
      listEnded = true;
    } else {
      in.Number(value, AcpiAdrNode::ADR);
    }
  }
  return node.Built();
}
