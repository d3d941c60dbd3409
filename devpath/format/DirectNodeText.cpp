#include "devpath/format/DirectNodeText.h"

#include "devpath/format/FormatHardwareAcpiVendor.h"
#include "devpath/format/FormatMediaBbsEnd.h"
#include "devpath/format/FormatMessagingNetworkWireless.h"
#include "devpath/format/FormatMessagingStorageUsb.h"
#include "devpath/format/NodeFields.h"
#include "print/HexDigits.h"

namespace {

// Copies a literal's characters (not its zero).
template <UINTN Size>
CHAR16* PutText(CHAR16* out, const CHAR16 (&text)[Size]) {
  for (UINTN i = 0; i + 1 < Size; ++i) {
    out[i] = text[i];
  }
  return out + Size - 1;
}

// Copies a zero-ended text's characters (not its zero).
CHAR16* PutString(CHAR16* out, const CHAR16* text) {
  while (*text != 0) {
    *out++ = *text++;
  }
  return out;
}

// Upper-case hexadecimal digits of value, at least minimumDigits of them
// (zero-padded), as %x, %02x, %08x or %lx print it.
CHAR16* PutHex(CHAR16* out, UINT64 value, UINTN minimumDigits) {
  UINTN digits = 1;
  while (digits < 16 && (value >> (4 * digits)) != 0) {
    ++digits;
  }
  if (digits < minimumDigits) {
    digits = minimumDigits;
  }
  return WriteHexDigits(out, value, digits);
}

// "0x" and the hexadecimal digits: the text of 0x%x and 0x%lx. Kept out of
// line, like PutUnsigned: inlined at each of the writers' many calls they
// would add kilobytes to the firmware image for little gain.
[[gnu::noinline]] CHAR16* PutPrefixedHex(CHAR16* out, UINT64 value) {
  out[0] = u'0';
  out[1] = u'x';
  return PutHex(out + 2, value, 1);
}

// The decimal digits of value: %lu, and %d of a value that is not negative.
[[gnu::noinline]] CHAR16* PutUnsigned(CHAR16* out, UINT64 value) {
  CHAR16 digits[20];
  UINTN count = 0;
  do {
    digits[count++] = static_cast<CHAR16>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count != 0) {
    *out++ = digits[--count];
  }
  return out;
}

// %d: a '-' before a negative value, then its magnitude.
CHAR16* PutDecimal(CHAR16* out, INT64 value) {
  if (value < 0) {
    *out++ = u'-';
    return PutUnsigned(out, 0 - static_cast<UINT64>(value));
  }
  return PutUnsigned(out, static_cast<UINT64>(value));
}

// A dotted IPv4 address: %d.%d.%d.%d.
CHAR16* PutIPv4(CHAR16* out, const UINT8* address) {
  for (UINTN i = 0; i < 4; ++i) {
    if (i != 0) {
      *out++ = u'.';
    }
    out = PutDecimal(out, address[i]);
  }
  return out;
}

// A writer puts a node's text at out and returns the position after it, or
// null for a node it leaves to the routine.
typedef CHAR16* (*DirectWriter)(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node,
                                BOOLEAN displayOnly);

// FormatPci: Pci(0x%x,0x%x).
CHAR16* WritePci(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN) {
  out = PutText(out, u"Pci(");
  out = PutPrefixedHex(out, NodeRead(node, PciNode::Device));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, PciNode::Function));
  *out++ = u')';
  return out;
}

// FormatAcpi for a HID with a short name: Name(0x%x).
CHAR16* WriteAcpi(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN) {
  const CHAR16* name = AcpiShortName(NodeRead(node, AcpiNode::HID));
  if (name == nullptr) {
    return nullptr;
  }
  out = PutString(out, name);
  *out++ = u'(';
  out = PutPrefixedHex(out, NodeRead(node, AcpiNode::UID));
  *out++ = u')';
  return out;
}

// FormatSata: Sata(0x%x,0x%x,0x%x).
CHAR16* WriteSata(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN) {
  out = PutText(out, u"Sata(");
  out = PutPrefixedHex(out, NodeRead(node, SataNode::HbaPortNumber));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, SataNode::PortMultiplierPortNumber));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, SataNode::Lun));
  *out++ = u')';
  return out;
}

// FormatUSB: USB(0x%x,0x%x).
CHAR16* WriteUsb(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN) {
  out = PutText(out, u"USB(");
  out = PutPrefixedHex(out, NodeRead(node, USBNode::ParentPortNumber));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, USBNode::InterfaceNumber));
  *out++ = u')';
  return out;
}

// FormatNVMe: NVMe(0x%x, then the EUI-64 bytes last to first as %02x joined
// by '-').
CHAR16* WriteNvme(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN) {
  const UINT8* eui = NodeAt(node, NVMeNode::Eui64);
  out = PutText(out, u"NVMe(");
  out = PutPrefixedHex(out, NodeRead(node, NVMeNode::NamespaceId));
  for (UINTN i = 8; i != 0; --i) {
    *out++ = i == 8 ? u',' : u'-';
    out = PutHex(out, eui[i - 1], 2);
  }
  *out++ = u')';
  return out;
}

// FormatMAC for interface types 0 and 1: six address bytes as %02x, then
// 0x%x.
CHAR16* WriteMac(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN) {
  const UINT8 ifType = NodeRead(node, MACNode::IfType);
  if (ifType > 1) {
    return nullptr;
  }
  const UINT8* address = NodeAt(node, MACNode::MacAddress);
  out = PutText(out, u"MAC(");
  for (UINTN i = 0; i < 6; ++i) {
    out = PutHex(out, address[i], 2);
  }
  *out++ = u',';
  out = PutPrefixedHex(out, ifType);
  *out++ = u')';
  return out;
}

// FormatIPv4 for a full-length node of TCP or UDP, or its display text.
CHAR16* WriteIPv4(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly) {
  const UINT16 protocol = NodeRead(node, IPv4Node::Protocol);
  if (!displayOnly && (NodeLength(node) != IPv4Node::Length || (protocol != 6 && protocol != 17))) {
    return nullptr;
  }
  out = PutText(out, u"IPv4(");
  out = PutIPv4(out, NodeAt(node, IPv4Node::RemoteIpAddress));
  if (!displayOnly) {
    out = protocol == 6 ? PutText(out, u",TCP,") : PutText(out, u",UDP,");
    out = NodeRead(node, IPv4Node::StaticIpAddress) != 0 ? PutText(out, u"Static,")
                                                         : PutText(out, u"DHCP,");
    out = PutIPv4(out, NodeAt(node, IPv4Node::LocalIpAddress));
    *out++ = u',';
    out = PutIPv4(out, NodeAt(node, IPv4Node::GatewayIpAddress));
    *out++ = u',';
    out = PutIPv4(out, NodeAt(node, IPv4Node::SubnetMask));
  }
  *out++ = u')';
  return out;
}

// An IPv6 address as eight groups of two %02x bytes joined by ':'.
CHAR16* PutIPv6(CHAR16* out, const UINT8* address) {
  for (UINTN i = 0; i < 16; i += 2) {
    if (i != 0) {
      *out++ = u':';
    }
    out = PutHex(out, address[i], 2);
    out = PutHex(out, address[i + 1], 2);
  }
  return out;
}

// FormatIPv6 for a full-length node of TCP or UDP, or its display text.
CHAR16* WriteIPv6(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly) {
  const UINT16 protocol = NodeRead(node, IPv6Node::Protocol);
  if (!displayOnly && (NodeLength(node) != IPv6Node::Length || (protocol != 6 && protocol != 17))) {
    return nullptr;
  }
  out = PutText(out, u"IPv6(");
  out = PutIPv6(out, NodeAt(node, IPv6Node::RemoteIpAddress));
  if (!displayOnly) {
    out = protocol == 6 ? PutText(out, u",TCP,") : PutText(out, u",UDP,");
    out = PutString(out, IPv6OriginText(NodeRead(node, IPv6Node::IpAddressOrigin)));
    *out++ = u',';
    out = PutIPv6(out, NodeAt(node, IPv6Node::LocalIpAddress));
    *out++ = u',';
    out = PutPrefixedHex(out, NodeRead(node, IPv6Node::PrefixLength));
    *out++ = u',';
    out = PutIPv6(out, NodeAt(node, IPv6Node::GatewayIpAddress));
  }
  *out++ = u')';
  return out;
}

// FormatUart: Uart(%lu or DEFAULT, %d or DEFAULT, the parity letter, the
// stop-bit text with its ")".
CHAR16* WriteUart(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN) {
  const UINT64 baudRate = NodeRead(node, UartNode::BaudRate);
  const UINT8 dataBits = NodeRead(node, UartNode::DataBits);
  out = PutText(out, u"Uart(");
  if (baudRate == 0) {
    out = PutText(out, u"DEFAULT");
  } else {
    out = PutUnsigned(out, baudRate);
  }
  *out++ = u',';
  if (dataBits == 0) {
    out = PutText(out, u"DEFAULT");
  } else {
    out = PutUnsigned(out, dataBits);
  }
  *out++ = u',';
  *out++ = UartParityLetter(NodeRead(node, UartNode::Parity));
  *out++ = u',';
  return PutString(out, UartStopBitText(NodeRead(node, UartNode::StopBits)));
}

// FormatHD for MBR and GPT signatures: HD(%d,MBR,0x%08x,0x%lx,0x%lx) and
// HD(%d,GPT,%g,0x%lx,0x%lx).
CHAR16* WriteHd(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN) {
  const UINT8 signatureType = NodeRead(node, HDNode::SignatureType);
  if (signatureType != 1 && signatureType != 2) {
    return nullptr;
  }
  out = PutText(out, u"HD(");
  out = PutDecimal(out, static_cast<INT32>(NodeRead(node, HDNode::PartitionNumber)));
  if (signatureType == 1) {
    out = PutText(out, u",MBR,0x");
    out = PutHex(out, NodeRead(node, HDNode::MbrSignature), 8);
  } else {
    out = PutText(out, u",GPT,");
    out = WriteGuidText(out, NodeAt(node, HDNode::PartitionSignature));
  }
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, HDNode::PartitionStart));
  *out++ = u',';
  out = PutPrefixedHex(out, NodeRead(node, HDNode::PartitionSize));
  *out++ = u')';
  return out;
}

struct DirectWriterEntry {
  NodeFormatRoutine Routine;
  DirectWriter Writer;
  // The most characters the writer puts down, which the spare room must
  // exceed (for the zero) before it is called.
  UINT64 MostCharacters;
};

// Most common first: the lookup scans the rows in order.
constexpr DirectWriterEntry DirectWriters[] = {
    {FormatPci, WritePci, 14},    // Pci(0xFF,0xFF)
    {FormatAcpi, WriteAcpi, 25},  // ParallelPort(0xFFFFFFFF)
    {FormatHD, WriteHd, 94},      // HD(-2147483648,GPT,<36>,0x<16>,0x<16>)
    {FormatMAC, WriteMac, 22},    // MAC(<12>,0xFF)
    {FormatIPv4, WriteIPv4, 80},  // IPv4(<15>,TCP,Static,<15>,<15>,<15>)
    {FormatSata, WriteSata, 30},  // Sata(0xFFFF,0xFFFF,0xFFFF)
    {FormatNVMe, WriteNvme, 40},  // NVMe(0xFFFFFFFF,<23>)
    {FormatUSB, WriteUsb, 14},    // USB(0xFF,0xFF)
    {FormatUart, WriteUart, 42},  // Uart(<20>,255,x,1.5)
    {FormatIPv6, WriteIPv6, 157}, // IPv6(<39>,TCP,StatelessAutoConfigure,<39>,0xFF,<39>)
};

// FormatFilePath for a name that ends inside the node at an aligned address
// (the routine prints it in place with %s): a copy of its characters.
bool AppendFilePathName(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, UINT64 room) {
  const UINT8* name = NodeAt(node, FilePathNode::PathName);
  const UINTN length = NodeLength(node);
  if ((reinterpret_cast<UINTN>(name) & 1) != 0) {
    return false;
  }
  const UINTN available = (length - FilePathNode::PathName.Offset) / 2;
  const auto* text = reinterpret_cast<const CHAR16*>(name);
  UINTN count = 0;
  while (count < available && text[count] != 0) {
    ++count;
  }
  if (count == available || count + 1 > room) {
    return false;
  }
  CHAR16* out = buffer->Text + buffer->CharCount;
  for (UINTN i = 0; i < count; ++i) {
    out[i] = text[i];
  }
  out[count] = 0;
  buffer->CharCount += count;
  return true;
}

// FormatUri: Uri(, the node's ASCII bytes up to a zero byte or the node's
// end (as %a prints each byte), and ")".
bool AppendUri(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node, UINT64 room) {
  const UINT8* bytes = NodeBytes(node);
  const UINTN length = NodeLength(node);
  if (room <= length + 5) {
    return false;
  }
  CHAR16* const start = buffer->Text + buffer->CharCount;
  CHAR16* out = PutText(start, u"Uri(");
  for (UINTN i = UriNode::Uri.Offset; i < length && bytes[i] != 0; ++i) {
    *out++ = bytes[i];
  }
  *out++ = u')';
  *out = 0;
  buffer->CharCount += static_cast<UINT64>(out - start);
  return true;
}

} // namespace

bool AppendDirectNodeText(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node,
                          NodeFormatRoutine routine, BOOLEAN displayOnly) {
  if (buffer->Text == nullptr || TextBufferFailed(buffer)) {
    return false;
  }
  const UINT64 room = buffer->Capacity / 2 - buffer->CharCount;
  if (routine == FormatFilePath) {
    return AppendFilePathName(buffer, node, room);
  }
  if (routine == FormatUri) {
    return AppendUri(buffer, node, room);
  }
  for (const DirectWriterEntry& entry : DirectWriters) {
    if (entry.Routine != routine) {
      continue;
    }
    if (room <= entry.MostCharacters) {
      return false;
    }
    CHAR16* const start = buffer->Text + buffer->CharCount;
    CHAR16* const end = entry.Writer(start, node, displayOnly);
    if (end == nullptr) {
      return false;
    }
    *end = 0;
    buffer->CharCount += static_cast<UINT64>(end - start);
    return true;
  }
  return false;
}
