/*
 * Walks the nodes of a binary device path and returns the reason for the first one whose text may
 * not parse back to the same node, or null if there is none. KnownRoundTripException steps from
 * node to node and checks each length, so that NodeException can rely on the header and the stated
 * length lying inside the input. A node starts with its type, its subtype and a little-endian
 * 16-bit length that includes these 4 bytes.
 */
#include "fuzz/RoundTripExceptions.h"

#include <cstdlib>
#include <cstring>

#include "uefi/DevicePathNodes.h"

namespace qevfuzz {

namespace {

std::uint32_t Read32(const std::uint8_t* p) {
  // p[3] is widened before its shift, since as an int a value of 0x80 or more would be shifted
  // into the sign bit.
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
         static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Read64(const std::uint8_t* p) {
  return Read32(p) | static_cast<std::uint64_t>(Read32(p + 4)) << 32;
}

bool Is(const std::uint8_t* node, std::uint8_t type, std::uint8_t subType) {
  return node[0] == type && node[1] == subType;
}

// Nodes that hold text (their layout row has text fields), which
// DisplayOnly prints as it stands.
bool HoldsText(const std::uint8_t* node) {
  const UINTN row = NodeLayoutRow(node[0], node[1]);
  return row != NodeLayoutCount && NodeLayoutTable[row].Text.Count != 0;
}

// Characters the text form uses for its own structure.
bool HasSyntaxCharacter(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '(' || data[i] == ')' || data[i] == ',' || data[i] == '/') {
      return true;
    }
  }
  return false;
}

const char* NodeException(const std::uint8_t* node, std::size_t length, bool displayOnly) {
  // length is at least 4 here, so the subtraction cannot wrap.
  if (displayOnly && HoldsText(node) && HasSyntaxCharacter(node + 4, length - 4)) {
    return "DisplayOnly prints a text field holding ( ) , or / as it stands";
  }
  // With 19 bytes node[18], the last one read, is still inside the node.
  if (Is(node, 3, 14) && length >= 19 &&
      (Read64(node + 8) == 0 || node[16] == 0 || node[17] > 5 || node[18] > 3)) {
    return "Uart: DEFAULT parses as 115200 or 8, x as the default parity or stop bits";
  }
  // Only the low half counts: 0x0A0341D0 gives 0x41D0 and passes.
  if (Is(node, 2, 1) && length >= 12 && (Read32(node + 4) & 0xFFFF) != 0x41D0) {
    return "Acpi: a HID that is not PNP prints as a number, which parses as EISA text";
  }
  if (Is(node, 2, 2) && length >= 16 &&
      ((Read32(node + 4) & 0x8000) != 0 || (Read32(node + 12) & 0x8000) != 0)) {
    return "AcpiEx: bit 15 of a HID or CID has no place in the EISA text it prints as";
  }
  if (Is(node, 4, 1) && length >= 8 && Read32(node + 4) >= 0x80000000u) {
    return "HD: PartitionNumber prints with %d, so a large one prints negative";
  }
  if ((Is(node, 3, 12) && length != 27) || (Is(node, 3, 13) && length != 60)) {
    return "IPv4/IPv6: only a node of exactly the full length prints the last fields";
  }
  if (displayOnly && (Is(node, 2, 2) || Is(node, 3, 1) || Is(node, 3, 12) || Is(node, 3, 13) ||
                      Is(node, 4, 2) || Is(node, 5, 1))) {
    return "DisplayOnly shortens this node's text, which then parses to another node";
  }
  return nullptr;
}

} // namespace

bool StrictRoundTrip() {
  // The environment is read once, on the first call, and the answer kept.
  static const bool strict = [] {
    const char* value = std::getenv("QEV_FUZZ_STRICT_ROUND_TRIP");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return strict;
}

const char* KnownRoundTripException(const std::uint8_t* bytes, std::size_t size, bool singleNode,
                                    bool displayOnly) {
  for (std::size_t offset = 0; size - offset >= 4;) {
    const std::uint8_t* node = bytes + offset;
    std::size_t length = node[2] | node[3] << 8;
    // A length of 0 would keep the walk in place for ever, and one past the end would put offset
    // beyond size, where size - offset wraps.
    if (length < 4 || length > size - offset) {
      return nullptr;
    }
    bool endInstance = Is(node, 0x7F, 0x01), endPath = Is(node, 0x7F, 0xFF);
    if (!singleNode && endPath) {
      return nullptr;
    }
    if (singleNode && (endInstance || endPath)) {
      return "an end node on its own prints as a separator or as nothing";
    }
    if (!endInstance) {
      if (const char* reason = NodeException(node, length, displayOnly)) {
        return reason;
      }
    }
    if (singleNode) {
      return nullptr;
    }
    offset += length;
  }
  return nullptr;
}

} // namespace qevfuzz
