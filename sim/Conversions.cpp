#include "sim/Conversions.h"

#include <cstring>

#include "host/HexText.h"
#include "host/TextCodec.h"
#include "uefi/Protocols.h"

namespace sim {

namespace {

// The header of a device-path node: type, subtype, a 16-bit length.
constexpr std::size_t NodeHeaderSize = 4;
constexpr std::uint8_t EndType = 0x7F;
constexpr std::uint8_t EndEntireSubType = 0xFF;
// Zero bytes after each input: a path without its end node meets a node of
// length 0 there, which every walk refuses, and a node longer than the
// input reads zeros, up to the longest length a node can give.
constexpr std::size_t Padding = 64 * 1024 + 8;

std::uint16_t NodeLength(const std::uint8_t* node) {
  return static_cast<std::uint16_t>(node[2] | node[3] << 8);
}

// The bytes of a path the protocol returned: up to and with its end node,
// or the whole block when its nodes do not end inside it.
std::string PathBytes(const std::uint8_t* path, std::uint64_t blockSize, bool node) {
  std::uint64_t at = 0;
  while (blockSize - at >= NodeHeaderSize) {
    const std::uint16_t length = NodeLength(path + at);
    if (length < NodeHeaderSize || length > blockSize - at) {
      break;
    }
    at += length;
    if (node || (path[at - length] == EndType && path[at - length + 1] == EndEntireSubType)) {
      return std::string(reinterpret_cast<const char*>(path), at);
    }
  }
  return std::string(reinterpret_cast<const char*>(path), blockSize);
}

// The units of a text the protocol returned, up to its zero or the block's
// end.
std::string TextBytes(const CHAR16* text, std::uint64_t blockSize) {
  std::size_t units = 0;
  while (units < blockSize / 2 && text[units] != 0) {
    ++units;
  }
  return std::string(reinterpret_cast<const char*>(text), 2 * units);
}

} // namespace

bool IsToText(ConversionKind kind) {
  return kind == ConversionKind::PathToText || kind == ConversionKind::NodeToText;
}

std::string Utf16Input(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string ConversionLine(const Conversion& conversion, ConversionKind kind) {
  if (conversion.outcome != ConversionOutcome::Value) {
    return "\t";
  }
  if (!IsToText(kind)) {
    return host::BytesToHex(conversion.bytes.data(), conversion.bytes.size());
  }
  std::u16string units(conversion.bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(conversion.bytes[2 * i]) |
                                     static_cast<unsigned char>(conversion.bytes[2 * i + 1]) << 8);
  }
  return host::EscapeForMessage(host::Ucs2ToUtf8(units), std::string::npos);
}

const EFI_GUID& ConversionProtocol(ConversionKind kind) {
  return IsToText(kind) ? DevicePathToTextProtocolGuid : DevicePathFromTextProtocolGuid;
}

Conversion Convert(Platform& platform, const ConversionRequest& request, const std::string& input,
                   const void* interface) {
  Conversion result;
  void* returned = nullptr;
  bool text = false;
  if (IsToText(request.kind)) {
    std::vector<std::uint8_t> path(input.begin(), input.end());
    path.resize(path.size() + Padding, 0);
    const auto* protocol = static_cast<const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(interface);
    const auto* argument = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data());
    const BOOLEAN displayOnly = request.displayOnly ? 1 : 0;
    const BOOLEAN shortcuts = request.allowShortcuts ? 1 : 0;
    returned = request.kind == ConversionKind::PathToText
                   ? protocol->ConvertDevicePathToText(argument, displayOnly, shortcuts)
                   : protocol->ConvertDeviceNodeToText(argument, displayOnly, shortcuts);
    text = true;
  } else {
    std::vector<CHAR16> units(input.size() / 2 + 1, 0);
    std::memcpy(units.data(), input.data(), input.size() / 2 * 2);
    const auto* protocol = static_cast<const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL*>(interface);
    returned = request.kind == ConversionKind::TextToPath
                   ? protocol->ConvertTextToDevicePath(units.data())
                   : protocol->ConvertTextToDeviceNode(units.data());
  }
  if (returned == nullptr) {
    return result;
  }
  const std::uint64_t size = platform.PoolMemory().BlockSize(returned);
  if (!platform.PoolMemory().IsLive(returned)) {
    result.outcome = ConversionOutcome::NotInPool;
    return result;
  }
  result.outcome = ConversionOutcome::Value;
  result.bytes = text ? TextBytes(static_cast<const CHAR16*>(returned), size)
                      : PathBytes(static_cast<const std::uint8_t*>(returned), size,
                                  request.kind == ConversionKind::TextToNode);
  platform.SystemTable()->BootServices->FreePool(returned);
  return result;
}

} // namespace sim
