#include "fuzz/DevicePathCalls.h"

#include <fstream>
#include <iterator>

#include "devpath/format/FormatDevicePath.h"
#include "devpath/parse/DevicePathText.h"
#include "devpath/parse/NodeParserTable.h"
#include "lib/memory/Pool.h"

namespace qevfuzz {

ParseOutcome ParseText(const CHAR16* text, bool singleNode, const sim::Pool& pool) {
  DevicePathTextResult result{};
  ParseOutcome outcome;
  outcome.Status =
      singleNode ? ParseDeviceNodeText(text, &result) : ParseDevicePathText(text, &result);
  // The result is not yet freed, so a successful call that leaks nothing shows one block here,
  // provided the pool was empty before.
  outcome.LiveAfterCall = pool.LiveBlocks();
  outcome.PathNull = result.Path == nullptr;
  outcome.Error = static_cast<int>(result.Error);
  outcome.ErrorOffset = result.ErrorOffset;
  if (result.Path != nullptr) {
    outcome.BlockSize = pool.BlockSize(result.Path);
    if (outcome.BlockSize >= result.Size) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.Path);
      outcome.Bytes.assign(bytes, bytes + result.Size);
    }
    PoolFree(result.Path);
  }
  return outcome;
}

std::size_t NodeParserCount() {
  return NodeParserTableEntries;
}

std::u16string NodeParserName(std::size_t index) {
  return NodeParserTable[index].Name;
}

std::uint8_t NodeParserType(std::size_t index) {
  return NodeParserTable[index].Type;
}
std::uint8_t NodeParserSubType(std::size_t index) {
  return NodeParserTable[index].SubType;
}

NodeOutcome ParseWithEntry(std::size_t index, CHAR16* text, const sim::Pool& pool) {
  EFI_DEVICE_PATH_PROTOCOL* node = ReadArgumentText(text, NodeParserTable[index].Read);
  NodeOutcome outcome;
  outcome.LiveAfterCall = pool.LiveBlocks();
  outcome.Null = node == nullptr;
  if (node != nullptr) {
    outcome.BlockSize = pool.BlockSize(node);
    if (outcome.BlockSize >= 4) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(node);
      std::size_t length = bytes[2] | bytes[3] << 8;
      if (length <= outcome.BlockSize) {
        outcome.Bytes.assign(bytes, bytes + length);
      }
    }
    PoolFree(node);
  }
  return outcome;
}

FormatOutcome FormatBytes(FormatEntry entry, const std::uint8_t* bytes, std::size_t size,
                          bool displayOnly, bool allowShortcuts, const sim::Pool& pool) {
  BOOLEAN display = displayOnly ? 1 : 0;
  BOOLEAN shortcuts = allowShortcuts ? 1 : 0;
  FormattedText result =
      entry == FormatEntry::Path   ? FormatDevicePath(bytes, size, display, shortcuts)
      : entry == FormatEntry::Node ? FormatDevicePathNode(bytes, size, display, shortcuts)
                                   : FormatLoadOption(bytes, size, display, shortcuts);
  FormatOutcome outcome;
  outcome.Status = result.Status;
  outcome.LiveAfterCall = pool.LiveBlocks();
  outcome.TextNull = result.Text == nullptr;
  outcome.Error = static_cast<int>(result.Error);
  outcome.ErrorOffset = result.ErrorOffset;
  outcome.ConsumedBytes = result.ConsumedBytes;
  if (result.Text != nullptr) {
    outcome.BlockSize = pool.BlockSize(result.Text);
    // The extra character is the terminator: a TextLength of 3 needs a block of 8 bytes. With a
    // smaller block Text stays empty and Terminated false.
    if (outcome.BlockSize >= (result.TextLength + 1) * sizeof(CHAR16)) {
      outcome.Text.assign(result.Text, result.TextLength);
      outcome.Terminated = result.Text[result.TextLength] == 0;
    }
    PoolFree(result.Text);
  }
  return outcome;
}

ParseInput DecodeParseInput(const std::uint8_t* data, std::size_t size) {
  ParseInput input;
  if (size > 0) {
    input.Wide = (data[0] & 1) != 0;
  }
  if (size > 1) {
    input.Entry = data[1] % NodeParserTableEntries;
  }
  // With fewer than two bytes the offset becomes the size, which leaves an empty text and keeps
  // the iterator range below valid.
  std::size_t offset = size > 2 ? 2 : size;
  if (input.Wide) {
    // An odd last byte is dropped: 7 input bytes give pairs at 2 and 4, and byte 6 is ignored.
    for (; offset + 1 < size; offset += 2) {
      input.Text.push_back(static_cast<CHAR16>(data[offset] | data[offset + 1] << 8));
    }
  } else {
    input.Text.assign(data + offset, data + size);
  }
  return input;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

} // namespace qevfuzz
