#include "devpath/format/NodeFields.h"
#include "devpath/format/NodeFormatters.h"

const NodeFormatterEntry NodeFormatterTable[NodeFormatterCount + 1] = {
    {1, 1, FormatPci},
    {1, 2, FormatPcCard},
    {1, 3, FormatMemoryMapped},
    {1, 4, FormatVendor},
    {1, 5, FormatCtrl},
    {1, 6, FormatBMC},
    {2, 1, FormatAcpi},
    {2, 2, FormatAcpiEx},
    {2, 3, FormatAcpiAdr},
    {3, 1, FormatAta},
    {3, 2, FormatScsi},
    {3, 3, FormatFibre},
    {3, 21, FormatFibreEx},
    {3, 22, FormatSasEx},
    {3, 23, FormatNVMe},
    {3, 25, FormatUFS},
    {3, 26, FormatSD},
    {3, 29, FormateMMC},
    {3, 4, FormatI1394},
    {3, 5, FormatUSB},
    {3, 16, FormatUsbWwid},
    {3, 17, FormatUnit},
    {3, 15, FormatUsbClass},
    {3, 18, FormatSata},
    {3, 6, FormatI2O},
    {3, 11, FormatMAC},
    {3, 12, FormatIPv4},
    {3, 13, FormatIPv6},
    {3, 9, FormatInfiniband},
    {3, 14, FormatUart},
    {3, 10, FormatVendor},
    {3, 19, FormatiSCSI},
    {3, 20, FormatVlan},
    {3, 31, FormatDns},
    {3, 24, FormatUri},
    {3, 27, FormatBluetooth},
    {3, 28, FormatWiFi},
    {3, 30, FormatBluetoothLE},
    {4, 1, FormatHD},
    {4, 2, FormatCDROM},
    {4, 3, FormatVendor},
    {4, 5, FormatMedia},
    {4, 4, FormatFilePath},
    {4, 7, FormatFv},
    {4, 6, FormatFvFile},
    {4, 8, FormatOffset},
    {4, 9, FormatRamDisk},
    {5, 1, FormatBBS},
    {0x7F, 1, FormatEndInstance},
    {0, 0, nullptr},
};

// The last byte each routine reads, plus one, without DisplayOnly (which reads
// less). A DNS node needs one whole server slot: Dns() names no server and
// would not parse back, so shorter ones go to the generic form.
const NodeFormatterLimit NodeFormatterLimitTable[NodeFormatterCount] = {
    {6, NodeTextNone},           // Pci: Device at 5
    {5, NodeTextNone},           // PcCard
    {24, NodeTextNone},          // MemoryMapped: EndAddress at 16
    {20, NodeTextNone},          // VenHw: VendorGuid
    {8, NodeTextNone},           // Ctrl
    {13, NodeTextNone},          // BMC: BaseAddress at 5
    {12, NodeTextNone},          // Acpi: UID at 8
    {19, NodeTextAcpiExStrings}, // AcpiEx: three IDs, three strings
    {8, NodeTextNone},           // AcpiAdr: first ADR
    {8, NodeTextNone},           // Ata: Lun at 6
    {8, NodeTextNone},           // Scsi
    {24, NodeTextNone},          // Fibre
    {24, NodeTextNone},          // FibreEx
    {24, NodeTextNone},          // SasEx: RelativeTargetPort at 22
    {16, NodeTextNone},          // NVMe
    {6, NodeTextNone},           // UFS
    {5, NodeTextNone},           // SD
    {5, NodeTextNone},           // eMMC
    {16, NodeTextNone},          // I1394
    {6, NodeTextNone},           // USB
    {10, NodeTextUsbWwidSerial}, // UsbWwid: serial number from 10
    {5, NodeTextNone},           // Unit
    {11, NodeTextNone},          // UsbClass
    {10, NodeTextNone},          // Sata
    {8, NodeTextNone},           // I2O
    {37, NodeTextNone},          // MAC: IfType at 36
    {19, NodeTextNone},          // IPv4: StaticIpAddress at 18
    {43, NodeTextNone},          // IPv6: IpAddressOrigin at 42
    {48, NodeTextNone},          // Infiniband
    {19, NodeTextNone},          // Uart: StopBits at 18
    {20, NodeTextNone},          // VenMsg
    {19, NodeTextIscsiName},     // iSCSI: TargetName from 18
    {6, NodeTextNone},           // Vlan
    {21, NodeTextNone},          // Dns: IsIPv6 and one slot
    {4, NodeTextUri},            // Uri
    {10, NodeTextNone},          // Bluetooth
    {36, NodeTextWiFiSsid},      // Wi-Fi
    {11, NodeTextNone},          // BluetoothLE
    {42, NodeTextNone},          // HD: SignatureType at 41
    {24, NodeTextNone},          // CDROM
    {20, NodeTextNone},          // VenMedia
    {20, NodeTextNone},          // Media
    {6, NodeTextFilePathName},   // FilePath: at least the terminator
    {20, NodeTextNone},          // Fv
    {20, NodeTextNone},          // FvFile
    {24, NodeTextNone},          // Offset
    {38, NodeTextNone},          // RamDisk
    {9, NodeTextBbsDescription}, // BBS: DescriptionString from 8
    {4, NodeTextNone},           // end of instance
};

const NodeTypeNameEntry NodeTypeNameTable[6] = {
    {1, u"HardwarePath"}, {2, u"AcpiPath"}, {3, u"Msg"},
    {4, u"MediaPath"},    {5, u"BbsPath"},  {0, nullptr},
};

UINTN FindNodeFormatter(UINT8 type, UINT8 subType) {
  for (UINTN row = 0; NodeFormatterTable[row].Routine != nullptr; ++row) {
    if (NodeFormatterTable[row].Type == type && NodeFormatterTable[row].SubType == subType) {
      return row;
    }
  }
  return NodeFormatterCount;
}

namespace {

bool WideTextEndsBefore(const UINT8* bytes, UINTN offset, UINTN end) {
  for (UINTN i = offset; i + 2 <= end; i += 2) {
    if (ReadUnaligned16(bytes + i) == 0) {
      return true;
    }
  }
  return false;
}

// Characters of a text field that the parser reads as syntax: the argument
// separator and the parentheses of a Name(arguments) node, and for a bare
// file-path name the node and instance separators and the "(" that would
// make it a Name(arguments) node.
constexpr CHAR16 ArgumentSyntax[] = u",()";
constexpr CHAR16 FilePathSyntax[] = u"/,(";

bool IsSyntaxCharacter(UINT16 character, const CHAR16* syntax) {
  for (UINTN i = 0; syntax[i] != 0; ++i) {
    if (character == syntax[i]) {
      return true;
    }
  }
  return false;
}

// Scans the ASCII text in bytes [offset, end) up to its zero byte, the part
// a routine prints; *next is the offset after that zero byte, or end.
bool AsciiHoldsSyntax(const UINT8* bytes, UINTN offset, UINTN end, UINTN* next) {
  for (UINTN i = offset; i < end; ++i) {
    if (bytes[i] == 0) {
      *next = i + 1;
      return false;
    }
    if (IsSyntaxCharacter(bytes[i], ArgumentSyntax)) {
      return true;
    }
  }
  *next = end;
  return false;
}

// The same for a CHAR16 text of whole characters in [offset, end).
bool WideHoldsSyntax(const UINT8* bytes, UINTN offset, UINTN end, const CHAR16* syntax) {
  for (UINTN i = offset; i + 2 <= end; i += 2) {
    const UINT16 character = ReadUnaligned16(bytes + i);
    if (character == 0) {
      return false;
    }
    if (IsSyntaxCharacter(character, syntax)) {
      return true;
    }
  }
  return false;
}

} // namespace

bool NodeTextNeedsGenericForm(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row) {
  const UINT8* bytes = NodeBytes(node);
  const UINTN length = NodeLength(node);
  UINTN next = 0;
  switch (NodeFormatterLimitTable[row].TextCheck) {
  case NodeTextNone:
    return false;
  case NodeTextAcpiExStrings:
    return AsciiHoldsSyntax(bytes, 16, length, &next) ||
           AsciiHoldsSyntax(bytes, next, length, &next) ||
           AsciiHoldsSyntax(bytes, next, length, &next);
  case NodeTextIscsiName:
    return AsciiHoldsSyntax(bytes, 18, length, &next);
  case NodeTextBbsDescription:
    return AsciiHoldsSyntax(bytes, 8, length, &next);
  case NodeTextUri:
    return AsciiHoldsSyntax(bytes, 4, length, &next);
  case NodeTextWiFiSsid:
    return AsciiHoldsSyntax(bytes, 4, 36, &next);
  case NodeTextFilePathName:
    return WideHoldsSyntax(bytes, 4, length, FilePathSyntax);
  case NodeTextUsbWwidSerial:
    return WideHoldsSyntax(bytes, 10, length, ArgumentSyntax);
  }
  return false;
}

bool NodeMeetsFormatterLimit(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row) {
  const NodeFormatterLimit& limit = NodeFormatterLimitTable[row];
  const UINTN length = NodeLength(node);
  if (length < limit.MinimumLength) {
    return false;
  }
  const UINT8* bytes = NodeBytes(node);
  UINTN next = 0;
  switch (limit.TextCheck) {
  case NodeTextNone:
  case NodeTextUri:
  case NodeTextWiFiSsid:
  case NodeTextUsbWwidSerial:
    return true;
  case NodeTextAcpiExStrings:
    return NodeAsciiEndsBefore(bytes, 16, length, &next) &&
           NodeAsciiEndsBefore(bytes, next, length, &next) &&
           NodeAsciiEndsBefore(bytes, next, length, &next);
  case NodeTextIscsiName:
    return NodeAsciiEndsBefore(bytes, 18, length, &next);
  case NodeTextBbsDescription:
    return NodeAsciiEndsBefore(bytes, 8, length, &next);
  case NodeTextFilePathName:
    return WideTextEndsBefore(bytes, 4, length);
  }
  return false;
}

void AppendGenericNode(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node) {
  const CHAR16* name = nullptr;
  for (UINTN i = 0; NodeTypeNameTable[i].Name != nullptr; ++i) {
    if (NodeTypeNameTable[i].Type == node->Type) {
      name = NodeTypeNameTable[i].Name;
      break;
    }
  }
  if (name != nullptr) {
    AppendFormatted(buffer, u"%s(%d", name, node->SubType);
  } else {
    AppendFormatted(buffer, u"Path(%d,%d", node->Type, node->SubType);
  }
  const UINTN length = NodeLength(node);
  if (length > 4) {
    AppendFormatted(buffer, u",");
    AppendHexBytes(buffer, NodeBytes(node) + 4, length - 4);
  }
  AppendFormatted(buffer, u")");
}
