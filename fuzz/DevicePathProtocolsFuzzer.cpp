// Fuzzes the three device-path protocols as a firmware caller reaches them,
// on hostile bytes: every utilities call, both to-text calls (all four flag
// combinations) and both from-text calls.
//
// Input: two little-endian bytes give where the first path ends; the bytes
// up to there are path A, the rest path B, and the whole input is also read
// as CHAR16 text. Each path is placed at the start of a block of exactly the
// utilities' bound (64 KiB), the room after it filled with nodes and no end
// node, so a walk that passes the bound reads outside the block.
//
// Checks: no call reads outside its block; every path a call returns is
// well-formed (its size is not 0) and, for the copies and appends, holds
// exactly the bytes it should; sizes agree with the paths; a path the walk
// calls malformed gives null everywhere; text results end and parse back;
// nothing stays allocated.

#include <cstring>
#include <memory>
#include <vector>

#include "devpath/protocols/DevicePathProtocols.h"
#include "devpath/utilities/DevicePathUtilities.h"
#include "fuzz/FuzzSupport.h"
#include "lib/memory/Pool.h"

namespace {

const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL& ToText = DevicePathToTextInterface;
const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL& FromText = DevicePathFromTextInterface;
const EFI_DEVICE_PATH_UTILITIES_PROTOCOL& Utilities = DevicePathUtilitiesInterface;

// size bytes at the start of a MaxDevicePathSize block, then filler nodes.
std::unique_ptr<UINT8[]> Place(const std::uint8_t* bytes, std::size_t size) {
  std::unique_ptr<UINT8[]> block(new UINT8[MaxDevicePathSize]);
  const std::size_t kept = size < MaxDevicePathSize ? size : MaxDevicePathSize;
  std::memcpy(block.get(), bytes, kept);
  // Filler nodes of 1 KiB keep a walk to the bound short; the last one
  // crosses the end of the block.
  static constexpr std::size_t FillerLength = 1024;
  static constexpr UINT8 FillerHeader[4] = {0x01, 0x01, FillerLength & 0xFF, FillerLength >> 8};
  for (std::size_t at = kept; at < MaxDevicePathSize; ++at) {
    const std::size_t inNode = (at - kept) % FillerLength;
    block[at] = inNode < 4 ? FillerHeader[inNode] : 0;
  }
  return block;
}

const EFI_DEVICE_PATH_PROTOCOL* AsPath(const UINT8* bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes);
}

// Bytes of the path before its end-of-path node.
UINTN BodySize(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN size) {
  const UINT8* bytes = reinterpret_cast<const UINT8*>(path);
  UINTN at = 0;
  while (!(bytes[at] == END_DEVICE_PATH_TYPE && bytes[at + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
    at += static_cast<UINTN>(bytes[at + 2] | bytes[at + 3] << 8);
    QEV_FUZZ_CHECK(at < size);
  }
  return at;
}

// A result path: well-formed, with the expected bytes when they are given.
void CheckResult(EFI_DEVICE_PATH_PROTOCOL* result, const std::vector<UINT8>* expected) {
  if (result == nullptr) {
    QEV_FUZZ_CHECK(expected == nullptr);
    return;
  }
  const UINTN size = Utilities.GetDevicePathSize(result);
  QEV_FUZZ_CHECK(size != 0);
  if (expected != nullptr) {
    QEV_FUZZ_CHECK(size == expected->size());
    QEV_FUZZ_CHECK(std::memcmp(result, expected->data(), size) == 0);
  }
  PoolFree(result);
}

std::vector<UINT8> Concatenated(const void* first, UINTN firstSize, const void* second,
                                UINTN secondSize) {
  std::vector<UINT8> bytes(static_cast<const UINT8*>(first),
                           static_cast<const UINT8*>(first) + firstSize);
  bytes.insert(bytes.end(), static_cast<const UINT8*>(second),
               static_cast<const UINT8*>(second) + secondSize);
  return bytes;
}

void CheckTexts(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN size) {
  for (int flags = 0; flags < 4; ++flags) {
    const BOOLEAN displayOnly = (flags & 1) != 0 ? TRUE : FALSE;
    const BOOLEAN shortcuts = (flags & 2) != 0 ? TRUE : FALSE;
    CHAR16* text = ToText.ConvertDevicePathToText(path, displayOnly, shortcuts);
    QEV_FUZZ_CHECK((text == nullptr) == (size == 0));
    // The full text parses back (for a path well inside the bound: some
    // nodes parse back longer than they were, as the full node of the kind).
    if (text != nullptr && !displayOnly && size <= MaxDevicePathSize / 4) {
      EFI_DEVICE_PATH_PROTOCOL* back = FromText.ConvertTextToDevicePath(text);
      QEV_FUZZ_CHECK(back != nullptr);
      CheckResult(back, nullptr);
    }
    PoolFree(text);
    const UINT16 length = static_cast<UINT16>(reinterpret_cast<const UINT8*>(path)[2] |
                                              reinterpret_cast<const UINT8*>(path)[3] << 8);
    CHAR16* node = ToText.ConvertDeviceNodeToText(path, displayOnly, shortcuts);
    QEV_FUZZ_CHECK((node == nullptr) == (length < DEVICE_PATH_HEADER_LENGTH));
    PoolFree(node);
  }
}

void CheckInstances(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN size) {
  EFI_DEVICE_PATH_PROTOCOL* cursor = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  UINTN instances = 0;
  UINTN total = 0;
  while (cursor != nullptr) {
    UINTN instanceSize = 0;
    EFI_DEVICE_PATH_PROTOCOL* copy = Utilities.GetNextDevicePathInstance(&cursor, &instanceSize);
    QEV_FUZZ_CHECK(copy != nullptr);
    QEV_FUZZ_CHECK(Utilities.GetDevicePathSize(copy) == instanceSize);
    PoolFree(copy);
    // Each instance but the last gave up its end-of-instance node for the
    // copy's end node; the walk stays inside the path.
    total += instanceSize;
    ++instances;
    QEV_FUZZ_CHECK(total <= size + 4 * instances);
  }
  QEV_FUZZ_CHECK((instances > 1) == (Utilities.IsDevicePathMultiInstance(path) != FALSE));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qevfuzz::PoolScope poolScope;
  qevfuzz::ByteReader reader(data, size);
  std::size_t split = reader.U16();
  std::size_t restSize = 0;
  const std::uint8_t* rest = reader.Rest(&restSize);
  split = split < restSize ? split : restSize;
  const std::unique_ptr<UINT8[]> first = Place(rest, split);
  const std::unique_ptr<UINT8[]> second = Place(rest + split, restSize - split);
  const EFI_DEVICE_PATH_PROTOCOL* a = AsPath(first.get());
  const EFI_DEVICE_PATH_PROTOCOL* b = AsPath(second.get());
  const UINTN sizeA = Utilities.GetDevicePathSize(a);
  const UINTN sizeB = Utilities.GetDevicePathSize(b);
  QEV_FUZZ_CHECK(sizeA <= MaxDevicePathSize && sizeB <= MaxDevicePathSize);

  for (const auto& [path, pathSize] : {std::pair{a, sizeA}, std::pair{b, sizeB}}) {
    const std::vector<UINT8> whole(reinterpret_cast<const UINT8*>(path),
                                   reinterpret_cast<const UINT8*>(path) + pathSize);
    CheckResult(Utilities.DuplicateDevicePath(path), pathSize == 0 ? nullptr : &whole);
    CheckTexts(path, pathSize);
    if (pathSize == 0) {
      QEV_FUZZ_CHECK(Utilities.IsDevicePathMultiInstance(path) == FALSE);
      // A malformed path gives no instance, even when its first instance is
      // well-formed, and the walk ends.
      EFI_DEVICE_PATH_PROTOCOL* cursor = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
      UINTN instanceSize = 99;
      QEV_FUZZ_CHECK(Utilities.GetNextDevicePathInstance(&cursor, &instanceSize) == nullptr);
      QEV_FUZZ_CHECK(cursor == nullptr && instanceSize == 0);
    } else {
      CheckInstances(path, pathSize);
    }
  }

  // The appends: the exact bytes when both paths are well-formed and the
  // result fits the bound, null otherwise.
  const bool bothWellFormed = sizeA != 0 && sizeB != 0;
  const UINTN bodyA = sizeA == 0 ? 0 : BodySize(a, sizeA);
  static constexpr UINT8 InstanceEnd[4] = {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE,
                                           4, 0};
  static constexpr UINT8 End[4] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  const std::vector<UINT8> appended = Concatenated(a, bodyA, b, sizeB);
  CheckResult(Utilities.AppendDevicePath(a, b),
              bothWellFormed && appended.size() <= MaxDevicePathSize ? &appended : nullptr);
  std::vector<UINT8> instances = Concatenated(a, bodyA, InstanceEnd, 4);
  instances.insert(instances.end(), second.get(), second.get() + sizeB);
  CheckResult(Utilities.AppendDevicePathInstance(a, b),
              bothWellFormed && instances.size() <= MaxDevicePathSize ? &instances : nullptr);
  const UINT16 nodeLength = static_cast<UINT16>(second[2] | second[3] << 8);
  // A node that is itself an end-of-path node ends the result there: the
  // end node appended after it lies beyond the path's size.
  const bool nodeEndsPath =
      second[0] == END_DEVICE_PATH_TYPE && second[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
  // The bound holds for the whole result, the end node appended included.
  std::vector<UINT8> withNode = Concatenated(a, bodyA, b, nodeLength);
  const bool nodeFits = withNode.size() + sizeof End <= MaxDevicePathSize;
  if (!nodeEndsPath) {
    withNode.insert(withNode.end(), End, End + 4);
  }
  CheckResult(Utilities.AppendDeviceNode(a, b),
              sizeA != 0 && nodeLength >= 4 && nodeFits ? &withNode : nullptr);
  EFI_DEVICE_PATH_PROTOCOL* node =
      Utilities.CreateDeviceNode(static_cast<UINT8>(split), 0, nodeLength);
  QEV_FUZZ_CHECK((node == nullptr) == (nodeLength < 4));
  PoolFree(node);

  // The whole input as text, both ways of reading it.
  for (bool wide : {false, true}) {
    const qevfuzz::WideText text = qevfuzz::WideText::FromBytes(data, size, wide);
    CheckResult(FromText.ConvertTextToDevicePath(text.Data()), nullptr);
    EFI_DEVICE_PATH_PROTOCOL* built = FromText.ConvertTextToDeviceNode(text.Data());
    if (built != nullptr) {
      const UINT16 length = static_cast<UINT16>(reinterpret_cast<UINT8*>(built)[2] |
                                                reinterpret_cast<UINT8*>(built)[3] << 8);
      QEV_FUZZ_CHECK(length >= DEVICE_PATH_HEADER_LENGTH);
      CHAR16* again = ToText.ConvertDeviceNodeToText(built, FALSE, FALSE);
      QEV_FUZZ_CHECK(again != nullptr);
      PoolFree(again);
      PoolFree(built);
    }
  }
  poolScope.CheckClean();
  return 0;
}
