#include "bench/devpath_format/SnprintfReference.h"

#include <cstdio>
#include <cstring>

namespace {

template <typename T>
T Read(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

#define GUID_FORMAT "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
#define GUID_ARGS(g)                                                                               \
  Read<std::uint32_t>(g), Read<std::uint16_t>((g) + 4), Read<std::uint16_t>((g) + 6), (g)[8],      \
      (g)[9], (g)[10], (g)[11], (g)[12], (g)[13], (g)[14], (g)[15]
#define IPV6_FORMAT "%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X"
#define IPV6_ARGS(a)                                                                               \
  (a)[0], (a)[1], (a)[2], (a)[3], (a)[4], (a)[5], (a)[6], (a)[7], (a)[8], (a)[9], (a)[10],         \
      (a)[11], (a)[12], (a)[13], (a)[14], (a)[15]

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

// One node's text into buffer; the character count, or -1 when unknown.
int FormatNode(const std::uint8_t* n, char* b, std::size_t room) {
  const unsigned type = n[0];
  const unsigned subType = n[1];
  const unsigned length = Read<std::uint16_t>(n + 2);
  char protocol[8];
  switch (type << 8 | subType) {
  case 0x0101:
    return std::snprintf(b, room, "Pci(0x%X,0x%X)", n[5], n[4]);
  case 0x0104: {
    int used = std::snprintf(b, room, "VenHw(" GUID_FORMAT, GUID_ARGS(n + 4));
    if (length > 20) {
      b[used++] = ',';
      for (unsigned i = 20; i < length; ++i) {
        used += std::snprintf(b + used, room - used, "%02X", n[i]);
      }
    }
    b[used++] = ')';
    b[used] = 0;
    return used;
  }
  case 0x0201: {
    const std::uint32_t hid = Read<std::uint32_t>(n + 4);
    const std::uint32_t uid = Read<std::uint32_t>(n + 8);
    if (hid == 0x0A0341D0) {
      return std::snprintf(b, room, "PciRoot(0x%X)", uid);
    }
    return std::snprintf(b, room, "Acpi(0x%08X,0x%X)", hid, uid);
  }
  case 0x0302:
    return std::snprintf(b, room, "Scsi(0x%X,0x%X)", Read<std::uint16_t>(n + 4),
                         Read<std::uint16_t>(n + 6));
  case 0x0305:
    return std::snprintf(b, room, "USB(0x%X,0x%X)", n[4], n[5]);
  case 0x030B: {
    int used = std::snprintf(b, room, "MAC(");
    for (int i = 0; i < 6; ++i) {
      used += std::snprintf(b + used, room - used, "%02X", n[4 + i]);
    }
    return used + std::snprintf(b + used, room - used, ",0x%X)", n[36]);
  }
  case 0x030C:
    return std::snprintf(b, room, "IPv4(%u.%u.%u.%u,%s,%s,%u.%u.%u.%u,%u.%u.%u.%u,%u.%u.%u.%u)",
                         n[8], n[9], n[10], n[11], Protocol(Read<std::uint16_t>(n + 16), protocol),
                         n[18] ? "Static" : "DHCP", n[4], n[5], n[6], n[7], n[19], n[20], n[21],
                         n[22], n[23], n[24], n[25], n[26]);
  case 0x030D:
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
    return std::snprintf(b, room, "Uart(%llu,%u,%c,%s)",
                         static_cast<unsigned long long>(Read<std::uint64_t>(n + 8)), n[16],
                         parity[n[17]], stop[n[18]]);
  }
  case 0x030F:
    return std::snprintf(b, room, "UsbHID(0x%X,0x%X,0x%X,0x%X)", Read<std::uint16_t>(n + 4),
                         Read<std::uint16_t>(n + 6), n[9], n[10]);
  case 0x0312:
    return std::snprintf(b, room, "Sata(0x%X,0x%X,0x%X)", Read<std::uint16_t>(n + 4),
                         Read<std::uint16_t>(n + 6), Read<std::uint16_t>(n + 8));
  case 0x0317:
    return std::snprintf(b, room, "NVMe(0x%X,%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)",
                         Read<std::uint32_t>(n + 4), n[15], n[14], n[13], n[12], n[11], n[10], n[9],
                         n[8]);
  case 0x0318:
    return std::snprintf(b, room, "Uri(%.*s)", static_cast<int>(length - 4),
                         reinterpret_cast<const char*>(n + 4));
  case 0x0401:
    return std::snprintf(b, room, "HD(%d,GPT," GUID_FORMAT ",0x%llX,0x%llX)",
                         Read<std::int32_t>(n + 4), GUID_ARGS(n + 24),
                         static_cast<unsigned long long>(Read<std::uint64_t>(n + 8)),
                         static_cast<unsigned long long>(Read<std::uint64_t>(n + 16)));
  case 0x0404: {
    int used = 0;
    for (unsigned i = 4; i + 1 < length && Read<std::uint16_t>(n + i) != 0; i += 2) {
      b[used++] = static_cast<char>(Read<std::uint16_t>(n + i));
    }
    b[used] = 0;
    return used;
  }
  case 0x7F01:
    return std::snprintf(b, room, ",");
  }
  return -1;
}

} // namespace

bool SnprintfFormatPath(const std::uint8_t* path, std::size_t size, std::string* out) {
  char buffer[1024];
  bool needSeparator = false;
  for (std::size_t offset = 0; offset + 4 <= size;) {
    const std::uint8_t* node = path + offset;
    if (node[0] == 0x7F && node[1] == 0xFF) {
      return true;
    }
    const bool endInstance = node[0] == 0x7F && node[1] == 0x01;
    if (needSeparator && !endInstance) {
      out->push_back('/');
    }
    const int used = FormatNode(node, buffer, sizeof buffer);
    if (used < 0) {
      return false;
    }
    out->append(buffer, static_cast<std::size_t>(used));
    needSeparator = !endInstance;
    offset += Read<std::uint16_t>(node + 2);
  }
  return false;
}
