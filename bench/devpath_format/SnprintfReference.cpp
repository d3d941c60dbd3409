/*
 * Turns a binary device path into narrow text with snprintf, as the yardstick for the formatter
 * being measured. SnprintfFormatPath walks the nodes by the length in each header, lets FormatNode
 * write one node at a time into a stack buffer, and joins the pieces with separators. FormatNode
 * picks a layout by type and subtype and reads fields at fixed byte offsets, so the path must
 * consist of complete nodes. The benchmark compares this text character by character with the
 * formatter's, so a change of case, padding or field order here stops a set before it is timed.
 */
#include "bench/devpath_format/SnprintfReference.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies the bytes because node fields can sit at unaligned addresses, where a cast pointer would
// be undefined behaviour. The value takes the host's byte order: 34 12 reads as 0x1234 on a
// little-endian host.
template <typename T>
T Read(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Gives the exact type that %llu and %llX expect, since uint64_t is unsigned long on some
// platforms.
unsigned long long Read64(const std::uint8_t* p) {
  return Read<std::uint64_t>(p);
}

// The first three groups are integers and the rest are bytes in stored order, so 53 47 C1 E0 BE F9
// D2 11 9A 0C... prints as E0C14753-F9BE-11D2-9A0C-...
#define GUID_FORMAT "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
// Yields eleven arguments for the eleven conversions of GUID_FORMAT. It evaluates g many times, so
// pass an expression without side effects.
#define GUID_ARGS(g)                                                                               \
  Read<std::uint32_t>(g), Read<std::uint16_t>((g) + 4), Read<std::uint16_t>((g) + 6), (g)[8],      \
      (g)[9], (g)[10], (g)[11], (g)[12], (g)[13], (g)[14], (g)[15]
#define IPV4_FORMAT "%u.%u.%u.%u"
#define IPV4_ARGS(a) (a)[0], (a)[1], (a)[2], (a)[3]
// Writes all sixteen bytes with no "::" shortening, so 2001:db8::10 comes out as
// 2001:0DB8:0000:0000:0000:0000:0000:0010.
#define IPV6_FORMAT "%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X"
#define IPV6_ARGS(a)                                                                               \
  (a)[0], (a)[1], (a)[2], (a)[3], (a)[4], (a)[5], (a)[6], (a)[7], (a)[8], (a)[9], (a)[10],         \
      (a)[11], (a)[12], (a)[13], (a)[14], (a)[15]

// Compares raw stored bytes, not the printed order. The length is fixed at 16 because the literals
// may contain zero bytes, which would end a string comparison early.
bool GuidIs(const std::uint8_t* guid, const char* bytes) {
  return std::memcmp(guid, bytes, 16) == 0;
}

// The buffer needs 8 characters: the longest number, 0xFFFF, takes 6 plus the zero. The result may
// point into it, so it must outlive the use of the result.
const char* Protocol(std::uint16_t value, char* buffer) {
  if (value == 6) {
    return "TCP";
  }
  if (value == 17) {
    return "UDP";
  }
  std::snprintf(buffer, 8, "0x%X", value);
  return buffer;
}

// Returns two characters per byte for the caller to add to its own offset. With a count of 0 it
// writes nothing, not even a terminating zero.
int Hex(char* b, std::size_t room, const std::uint8_t* bytes, unsigned count) {
  int used = 0;
  for (unsigned i = 0; i < count; ++i) {
    used += std::snprintf(b + used, room - used, "%02X", bytes[i]);
  }
  return used;
}

int SasTopology(char* b, std::size_t room, unsigned t) {
  // Bits 4 to 6 are ignored here: without a topology they have no meaning to print.
  if ((t & 0x8F) == 0) {
    return std::snprintf(b, room, "NoTopology,0,0,0");
  }
  // A low nibble above 2 or a set bit 7 has no named form, so the raw number is printed.
  if ((t & 0x0F) > 2 || (t & 0x80) != 0) {
    return std::snprintf(b, room, "0x%X,0,0,0", t);
  }
  const int used =
      std::snprintf(b, room, "%s,%s,%s,", (t & 0x10) ? "SATA" : "SAS",
                    (t & 0x20) ? "External" : "Internal", (t & 0x40) ? "Expanded" : "Direct");
  if ((t & 0x0F) == 1) {
    return used + std::snprintf(b + used, room - used, "0");
  }
  // Here the low nibble is 2 and the high byte holds a count less one. For t = 0x0162 the text is
  // SAS,External,Expanded,0x2.
  return used + std::snprintf(b + used, room - used, "0x%X", (t >> 8) + 1);
}

// Indexed by the USB class byte; 256 entries keep every byte value in range. Null entries send
// FormatNode on to its other class forms.
const char* const UsbClassNames[256] = {
    nullptr,      "UsbAudio",     "UsbCDCControl", "UsbHID",         nullptr,
    nullptr,      "UsbImage",     "UsbPrinter",    "UsbMassStorage", "UsbHub",
    "UsbCDCData", "UsbSmartCard", nullptr,         nullptr,          "UsbVideo",
};

// One node's text into b; the character count, or -1 for a kind it does not know.
int FormatNode(const std::uint8_t* n, char* b, std::size_t room) {
  const unsigned type = n[0];
  const unsigned subType = n[1];
  // Counts the 4 header bytes too, so the loops below compare it with offsets taken from n.
  const unsigned length = Read<std::uint16_t>(n + 2);
  char protocol[8];
  // Joins both bytes into one label: type 3, subtype 5 is 0x0305.
  switch (type << 8 | subType) {
  case 0x0101:
    // The function is stored before the device, so the bytes 02 1F print as Pci(0x1F,0x2).
    return std::snprintf(b, room, "Pci(0x%X,0x%X)", n[5], n[4]);
  case 0x0105:
    return std::snprintf(b, room, "Ctrl(0x%X)", Read<std::uint32_t>(n + 4));
  // These three vendor kinds share a layout, a GUID at 4 and optional data from 20; only type 3
  // has GUIDs with names of their own.
  case 0x0104:
  case 0x030A:
  case 0x0403: {
    const std::uint8_t* guid = n + 4;
    if (type == 3) {
      if (GuidIs(guid, "\x53\x47\xC1\xE0\xBE\xF9\xD2\x11\x9A\x0C\x00\x90\x27\x3F\xC1\x4D")) {
        return std::snprintf(b, room, "VenPcAnsi()");
      }
      if (GuidIs(guid, "\x65\x60\xA6\xDF\x19\xB4\xD3\x11\x9A\x2D\x00\x90\x27\x3F\xC1\x4D")) {
        return std::snprintf(b, room, "VenVt100()");
      }
      if (GuidIs(guid, "\x0B\xC7\xAE\x7B\xE0\x57\x76\x4C\x8E\x87\x2F\x9E\x28\x08\x83\x43")) {
        return std::snprintf(b, room, "VenVt100Plus()");
      }
      if (GuidIs(guid, "\xD6\xA0\x15\xAD\xEC\x8B\xCF\x4A\xA0\x73\xD0\x1D\xE7\x7E\x2D\x88")) {
        return std::snprintf(b, room, "VenUtf8()");
      }
      if (GuidIs(guid, "\x9D\x9A\x49\x37\x2F\x54\x89\x4C\xA0\x26\x35\xDA\x14\x20\x94\xE4")) {
        static const char* names[] = {"None", "Hardware", "XonXoff"};
        const unsigned map = Read<std::uint32_t>(n + 20) & 3;
        // A value of 3 returns length 0, so the caller appends no text for the node but still puts
        // a separator before the next one.
        return map < 3 ? std::snprintf(b, room, "UartFlowCtrl(%s)", names[map]) : 0;
      }
    }
    const char* word = type == 1 ? "Hw" : type == 3 ? "Msg" : "Media";
    int used = std::snprintf(b, room, "Ven%s(" GUID_FORMAT, word, GUID_ARGS(guid));
    // 20 bytes are the header and GUID alone. A length of 25 adds a comma and 5 data bytes as 10
    // digits.
    if (length > 20) {
      b[used++] = ',';
      used += Hex(b + used, room - used, n + 20, length - 20);
    }
    return used + std::snprintf(b + used, room - used, ")");
  }
  case 0x0201: {
    const std::uint32_t hid = Read<std::uint32_t>(n + 4);
    const std::uint32_t uid = Read<std::uint32_t>(n + 8);
    // The low word 0x41D0 is the packed form of "PNP" and the high word is the device number, so
    // 0x0A0341D0 prints as PciRoot. Other vendors keep the whole number.
    if ((hid & 0xFFFF) != 0x41D0) {
      return std::snprintf(b, room, "Acpi(0x%08X,0x%X)", hid, uid);
    }
    switch (hid >> 16) {
    case 0x0A03:
      return std::snprintf(b, room, "PciRoot(0x%X)", uid);
    case 0x0A08:
      return std::snprintf(b, room, "PcieRoot(0x%X)", uid);
    case 0x0604:
      return std::snprintf(b, room, "Floppy(0x%X)", uid);
    case 0x0301:
      return std::snprintf(b, room, "Keyboard(0x%X)", uid);
    case 0x0501:
      return std::snprintf(b, room, "Serial(0x%X)", uid);
    case 0x0401:
      return std::snprintf(b, room, "ParallelPort(0x%X)", uid);
    }
    return std::snprintf(b, room, "Acpi(PNP%04X,0x%X)", hid >> 16, uid);
  }
  case 0x0203: {
    int used = std::snprintf(b, room, "AcpiAdr(0x%X", Read<std::uint32_t>(n + 4));
    // The first address is printed unconditionally; each further 4 bytes add one, so a length of
    // 12 gives two addresses.
    for (unsigned i = 8; i + 4 <= length; i += 4) {
      used += std::snprintf(b + used, room - used, ",0x%X", Read<std::uint32_t>(n + i));
    }
    return used + std::snprintf(b + used, room - used, ")");
  }
  case 0x0301:
    return std::snprintf(b, room, "Ata(%s,%s,0x%X)", n[4] == 1 ? "Secondary" : "Primary",
                         n[5] == 1 ? "Slave" : "Master", Read<std::uint16_t>(n + 6));
  case 0x0302:
    return std::snprintf(b, room, "Scsi(0x%X,0x%X)", Read<std::uint16_t>(n + 4),
                         Read<std::uint16_t>(n + 6));
  case 0x0305:
    return std::snprintf(b, room, "USB(0x%X,0x%X)", n[4], n[5]);
  case 0x030B: {
    int used = std::snprintf(b, room, "MAC(");
    // Interface types 0 and 1 use a 6-byte address; for others the whole 32-byte field is printed.
    used += Hex(b + used, room - used, n + 4, n[36] <= 1 ? 6 : 32);
    return used + std::snprintf(b + used, room - used, ",0x%X)", n[36]);
  }
  case 0x030C:
    // The text puts the remote address (offset 8) before the local one (offset 4), unlike the
    // stored order. The ports at 12 to 15 are not printed.
    return std::snprintf(
        b, room, "IPv4(" IPV4_FORMAT ",%s,%s," IPV4_FORMAT "," IPV4_FORMAT "," IPV4_FORMAT ")",
        IPV4_ARGS(n + 8), Protocol(Read<std::uint16_t>(n + 16), protocol),
        n[18] ? "Static" : "DHCP", IPV4_ARGS(n + 4), IPV4_ARGS(n + 19), IPV4_ARGS(n + 23));
  case 0x030D:
    // Remote before local again, and the prefix length is in hex: 64 prints as 0x40.
    return std::snprintf(b, room,
                         "IPv6(" IPV6_FORMAT ",%s,%s," IPV6_FORMAT ",0x%X," IPV6_FORMAT ")",
                         IPV6_ARGS(n + 20), Protocol(Read<std::uint16_t>(n + 40), protocol),
                         n[42] == 0   ? "Static"
                         : n[42] == 1 ? "StatelessAutoConfigure"
                                      : "StatefulAutoConfigure",
                         IPV6_ARGS(n + 4), n[43], IPV6_ARGS(n + 44));
  case 0x030E: {
    static const char parity[] = "DNEOMS";
    static const char* stop[] = {"D", "1", "1.5", "2"};
    // A baud rate or data-bit count of 0 means the default and is spelled out. Parity and stop
    // bits index the tables above, with x for values beyond them.
    int used = Read64(n + 8) == 0 ? std::snprintf(b, room, "Uart(DEFAULT,")
                                  : std::snprintf(b, room, "Uart(%llu,", Read64(n + 8));
    used += n[16] == 0 ? std::snprintf(b + used, room - used, "DEFAULT,")
                       : std::snprintf(b + used, room - used, "%u,", n[16]);
    return used + std::snprintf(b + used, room - used, "%c,%s)", n[17] < 6 ? parity[n[17]] : 'x',
                                n[18] < 4 ? stop[n[18]] : "x");
  }
  case 0x030F: {
    const unsigned vendor = Read<std::uint16_t>(n + 4);
    const unsigned product = Read<std::uint16_t>(n + 6);
    const unsigned cls = n[8];
    const char* name = cls == 220   ? "UsbDiagnostic"
                       : cls == 224 ? "UsbWireless"
                                    : UsbClassNames[cls];
    // A named class drops its number from the text: class 3 with subclass 1 and protocol 1 ends in
    // UsbHID(...,0x1,0x1), not UsbClass(...,0x3,0x1,0x1).
    if (name != nullptr) {
      return std::snprintf(b, room, "%s(0x%X,0x%X,0x%X,0x%X)", name, vendor, product, n[9], n[10]);
    }
    static const char* application[] = {"UsbDeviceFirmwareUpdate", "UsbIrdaBridge",
                                        "UsbTestAndMeasurement"};
    // For class 254 the subclass picks the name and is then left out; the range check keeps the
    // index within 0 to 2.
    if (cls == 254 && n[9] >= 1 && n[9] <= 3) {
      return std::snprintf(b, room, "%s(0x%X,0x%X,0x%X)", application[n[9] - 1], vendor, product,
                           n[10]);
    }
    return std::snprintf(b, room, "UsbClass(0x%X,0x%X,0x%X,0x%X,0x%X)", vendor, product, cls, n[9],
                         n[10]);
  }
  case 0x0310: {
    int used = std::snprintf(b, room, "UsbWwid(0x%X,0x%X,0x%X,\"", Read<std::uint16_t>(n + 6),
                             Read<std::uint16_t>(n + 8), Read<std::uint16_t>(n + 4));
    // The serial number is UTF-16 and may fill the node without a zero, so the length ends the
    // loop as well. Each unit is narrowed to one char.
    for (unsigned i = 10; i + 2 <= length && Read<std::uint16_t>(n + i) != 0; i += 2) {
      b[used++] = static_cast<char>(Read<std::uint16_t>(n + i));
    }
    return used + std::snprintf(b + used, room - used, "\")");
  }
  case 0x0311:
    return std::snprintf(b, room, "Unit(0x%X)", n[4]);
  case 0x0312:
    return std::snprintf(b, room, "Sata(0x%X,0x%X,0x%X)", Read<std::uint16_t>(n + 4),
                         Read<std::uint16_t>(n + 6), Read<std::uint16_t>(n + 8));
  case 0x0313: {
    const unsigned login = Read<std::uint16_t>(n + 6);
    int used = std::snprintf(b, room, "iSCSI(%s,0x%X,0x", reinterpret_cast<const char*>(n + 18),
                             Read<std::uint16_t>(n + 16));
    used += Hex(b + used, room - used, n + 8, 8);
    // Bit 0x800 is tested first and wins over 0x1000; with neither set the text says CHAP_BI.
    return used + std::snprintf(b + used, room - used, ",%s,%s,%s,%s)",
                                (login & 0x2) ? "CRC32C" : "None",
                                (login & 0x8) ? "CRC32C" : "None",
                                (login & 0x800)    ? "None"
                                : (login & 0x1000) ? "CHAP_UNI"
                                                   : "CHAP_BI",
                                Read<std::uint16_t>(n + 4) ? "reserved" : "TCP");
  }
  case 0x0314:
    return std::snprintf(b, room, "Vlan(%u)", Read<std::uint16_t>(n + 4));
  case 0x0316: {
    int used = std::snprintf(b, room, "SasEx(0x");
    used += Hex(b + used, room - used, n + 4, 8);
    used += std::snprintf(b + used, room - used, ",0x");
    used += Hex(b + used, room - used, n + 12, 8);
    // The port at 22 is printed before the topology at 20, against the stored order.
    used += std::snprintf(b + used, room - used, ",0x%X,", Read<std::uint16_t>(n + 22));
    used += SasTopology(b + used, room - used, Read<std::uint16_t>(n + 20));
    return used + std::snprintf(b + used, room - used, ")");
  }
  case 0x0317:
    // The identifier bytes are printed from last to first, offset 15 down to 8.
    return std::snprintf(b, room, "NVMe(0x%X,%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)",
                         Read<std::uint32_t>(n + 4), n[15], n[14], n[13], n[12], n[11], n[10], n[9],
                         n[8]);
  case 0x0318:
    // The text has no terminating zero in the node, so the precision comes from the node length
    // less the header.
    return std::snprintf(b, room, "Uri(%.*s)", static_cast<int>(length - 4),
                         reinterpret_cast<const char*>(n + 4));
  case 0x031C:
    // The precision stops at the field's 32 bytes, since a name that fills them has no zero.
    return std::snprintf(b, room, "Wi-Fi(%.32s)", reinterpret_cast<const char*>(n + 4));
  case 0x031D:
    return std::snprintf(b, room, "eMMC(0x%X)", n[4]);
  case 0x031F: {
    int used = std::snprintf(b, room, "Dns(");
    // Addresses take 16-byte slots from offset 5 even for IPv4, which uses the first 4 bytes. A
    // length of 37 holds two.
    for (unsigned i = 5; i + 16 <= length; i += 16) {
      if (i > 5) {
        b[used++] = ',';
      }
      used += n[4] ? std::snprintf(b + used, room - used, IPV6_FORMAT, IPV6_ARGS(n + i))
                   : std::snprintf(b + used, room - used, IPV4_FORMAT, IPV4_ARGS(n + i));
    }
    return used + std::snprintf(b + used, room - used, ")");
  }
  case 0x0401: {
    const int partition = Read<std::int32_t>(n + 4);
    const unsigned long long start = Read64(n + 8);
    const unsigned long long size = Read64(n + 16);
    // Byte 41 is the signature type: 1 prints a 32-bit signature, 2 a GUID, and other values print
    // the type number with 0 for the signature.
    if (n[41] == 1) {
      return std::snprintf(b, room, "HD(%d,MBR,0x%08X,0x%llX,0x%llX)", partition,
                           Read<std::uint32_t>(n + 24), start, size);
    }
    if (n[41] == 2) {
      return std::snprintf(b, room, "HD(%d,GPT," GUID_FORMAT ",0x%llX,0x%llX)", partition,
                           GUID_ARGS(n + 24), start, size);
    }
    return std::snprintf(b, room, "HD(%d,%d,0,0x%llX,0x%llX)", partition, n[41], start, size);
  }
  case 0x0402:
    return std::snprintf(b, room, "CDROM(0x%X,0x%llX,0x%llX)", Read<std::uint32_t>(n + 4),
                         Read64(n + 8), Read64(n + 16));
  case 0x0404: {
    int used = 0;
    // A file path is copied bare, without a node name around it, up to a zero or the end of the
    // node.
    for (unsigned i = 4; i + 2 <= length && Read<std::uint16_t>(n + i) != 0; i += 2) {
      b[used++] = static_cast<char>(Read<std::uint16_t>(n + i));
    }
    b[used] = 0;
    return used;
  }
  case 0x0405:
    return std::snprintf(b, room, "Media(" GUID_FORMAT ")", GUID_ARGS(n + 4));
  case 0x0406:
    return std::snprintf(b, room, "FvFile(" GUID_FORMAT ")", GUID_ARGS(n + 4));
  case 0x0407:
    return std::snprintf(b, room, "Fv(" GUID_FORMAT ")", GUID_ARGS(n + 4));
  case 0x0408:
    // Reads start at 8 because 4 reserved bytes follow the header.
    return std::snprintf(b, room, "Offset(0x%llX,0x%llX)", Read64(n + 8), Read64(n + 16));
  case 0x0409: {
    const std::uint8_t* guid = n + 20;
    const char* name =
        GuidIs(guid, "\x5A\x53\xAB\x77\xFC\x45\x4B\x62\x55\x60\xF7\xB2\x81\xD1\xF9\x6E")
            ? "VirtualDisk"
        : GuidIs(guid, "\x30\xBD\x5A\x3D\x75\x41\xCE\x87\x6D\x64\xD2\xAD\xE5\x23\xC4\xBB")
            ? "VirtualCD"
        : GuidIs(guid, "\xC9\x02\xEA\x5C\x07\x4D\xD3\x69\x26\x9F\x44\x96\xFB\xE0\x96\xF9")
            ? "PersistentVirtualDisk"
        : GuidIs(guid, "\x88\x81\x01\x08\xCD\x42\x48\xBB\x10\x0F\x53\x87\xD5\x3D\xED\x3D")
            ? "PersistentVirtualCD"
            : nullptr;
    // A known GUID is replaced by its name. The corpus text
    // RamDisk(0x100000000,0x1003FFFFF,1,77AB535A-...) therefore comes back as
    // VirtualDisk(0x100000000,0x1003FFFFF,1).
    if (name != nullptr) {
      return std::snprintf(b, room, "%s(0x%llX,0x%llX,%u)", name, Read64(n + 4), Read64(n + 12),
                           Read<std::uint16_t>(n + 36));
    }
    return std::snprintf(b, room, "RamDisk(0x%llX,0x%llX,%u," GUID_FORMAT ")", Read64(n + 4),
                         Read64(n + 12), Read<std::uint16_t>(n + 36), GUID_ARGS(guid));
  }
  case 0x0501: {
    static const char* names[] = {"Floppy", "HD", "CDROM", "PCMCIA", "USB", "Network"};
    const unsigned device = Read<std::uint16_t>(n + 4);
    const char* description = reinterpret_cast<const char*>(n + 8);
    // Device types 1 to 6 have names, hence the index less one; others print as a number. The
    // status at 6 goes last, after the description stored behind it.
    int used = device >= 1 && device <= 6
                   ? std::snprintf(b, room, "BBS(%s,%s", names[device - 1], description)
                   : std::snprintf(b, room, "BBS(0x%X,%s", device, description);
    return used + std::snprintf(b + used, room - used, ",0x%X)", Read<std::uint16_t>(n + 6));
  }
  case 0x7F01:
    return std::snprintf(b, room, ",");
  }
  return -1;
}

} // namespace

// Appends to out without clearing it. Returns true only on reaching the end-of-path node; an
// unknown node or running out of bytes gives false and may leave partial text in out.
bool SnprintfFormatPath(const std::uint8_t* path, std::size_t size, std::string* out) {
  char buffer[2048];
  bool needSeparator = false;
  for (std::size_t offset = 0; offset + 4 <= size;) {
    const std::uint8_t* node = path + offset;
    if (node[0] == 0x7F && node[1] == 0xFF) {
      return true;
    }
    const bool endInstance = node[0] == 0x7F && node[1] == 0x01;
    // An end-of-instance node supplies its own comma, so no slash goes before it, and
    // needSeparator is cleared so that none follows: two instances join as A,B.
    if (needSeparator && !endInstance) {
      out->push_back('/');
    }
    const int used = FormatNode(node, buffer, sizeof buffer);
    if (used < 0) {
      return false;
    }
    // Appends by count, not up to a zero, because a node may yield 0 characters without touching
    // the buffer, which still holds the previous node's text.
    out->append(buffer, static_cast<std::size_t>(used));
    needSeparator = !endInstance;
    offset += Read<std::uint16_t>(node + 2);
  }
  return false;
}
