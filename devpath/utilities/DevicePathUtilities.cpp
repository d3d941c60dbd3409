/*
 * Measures, copies, joins and splits device paths, which are nodes packed one after another up to
 * an end node. WalkToEnd is the base: it checks each node's length and reports where the path or
 * its first instance stops. The public functions turn that into sizes, describe their result as a
 * list of pieces, and let Concatenate copy those into one new block. Inputs are not changed, apart
 * from the cursor of NextDevicePathInstance.
 */
#include "devpath/utilities/DevicePathUtilities.h"

#include "lib/memory/Bytes.h"
#include "lib/memory/Pool.h"
#include "lib/memory/Unaligned.h"

namespace {

// The last two bytes are the node's length, low byte first: 4, 0 is 4.
constexpr UINT8 EndOfPathNode[DEVICE_PATH_HEADER_LENGTH] = {
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, DEVICE_PATH_HEADER_LENGTH, 0};
constexpr UINT8 EndOfInstanceNode[DEVICE_PATH_HEADER_LENGTH] = {
    END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, DEVICE_PATH_HEADER_LENGTH, 0};

const UINT8* BytesOf(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return reinterpret_cast<const UINT8*>(path);
}

// The length follows the type and subtype bytes. Nodes are packed without padding, so it may lie
// at an odd address and needs the unaligned read.
UINT16 NodeLength(const UINT8* node) {
  return ReadUnaligned16(node + 2);
}

bool IsEndNode(const UINT8* node, UINT8 subType) {
  return node[0] == END_DEVICE_PATH_TYPE && node[1] == subType;
}

// Where a walk from the start of a path stopped: at an end-of-path node, or
// (when asked) at the first end-of-instance node. Found is false when the
// path is malformed before that.
struct WalkStop {
  bool Found;
  // Bytes from the start of the walk to the stopping node, which is not counted.
  UINTN Offset;
  // The stopping node's own length, as stored in it.
  UINT16 Length;
  bool InstanceEnd;
};

// The offset never passes MaxDevicePathSize, so the subtraction cannot wrap. Nodes of 12 and 6
// bytes before a 4-byte end node are visited at 0, 12 and 18, giving Offset 18 and Length 4.
WalkStop WalkToEnd(const UINT8* path, bool stopAtInstanceEnd) {
  for (UINTN offset = 0; MaxDevicePathSize - offset >= DEVICE_PATH_HEADER_LENGTH;) {
    const UINT8* node = path + offset;
    const UINT16 length = NodeLength(node);
    // A length below the header size is malformed, and a length of 0 would keep the loop on the
    // same node forever. The upper check keeps the next offset within the limit.
    if (length < DEVICE_PATH_HEADER_LENGTH || length > MaxDevicePathSize - offset) {
      break;
    }
    if (IsEndNode(node, END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
      return {true, offset, length, false};
    }
    if (stopAtInstanceEnd && IsEndNode(node, END_INSTANCE_DEVICE_PATH_SUBTYPE)) {
      return {true, offset, length, true};
    }
    offset += length;
  }
  return {false, 0, 0, false};
}

// Bytes of path before its end-of-path node, or false when it is malformed.
bool BodySize(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN* body) {
  // End-of-instance nodes are passed over here, so the body of a path with several instances
  // includes the nodes between them.
  const WalkStop end = WalkToEnd(BytesOf(path), false);
  *body = end.Offset;
  return end.Found;
}

// Borrowed bytes, read only while Concatenate runs. Bytes may be null when Size is 0.
struct Piece {
  const void* Bytes;
  UINTN Size;
};

// A new block holding the pieces one after another; null when they pass
// MaxDevicePathSize together or memory runs out.
EFI_DEVICE_PATH_PROTOCOL* Concatenate(const Piece* pieces, UINTN count) {
  UINTN total = 0;
  for (UINTN i = 0; i < count; ++i) {
    // Compared by subtraction, so that a large size cannot overflow the sum.
    if (pieces[i].Size > MaxDevicePathSize - total) {
      return nullptr;
    }
    total += pieces[i].Size;
  }
  UINT8* block = static_cast<UINT8*>(PoolAlloc(total));
  if (block == nullptr) {
    return nullptr;
  }
  UINTN at = 0;
  for (UINTN i = 0; i < count; ++i) {
    CopyBytes(block + at, pieces[i].Bytes, pieces[i].Size);
    at += pieces[i].Size;
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(block);
}

EFI_DEVICE_PATH_PROTOCOL* EndOnlyPath() {
  const Piece end{EndOfPathNode, sizeof EndOfPathNode};
  return Concatenate(&end, 1);
}

} // namespace

UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path) {
  if (path == nullptr) {
    return 0;
  }
  const WalkStop end = WalkToEnd(BytesOf(path), false);
  // The end node counts: a body of 18 bytes and an end node of 4 give 22. No valid path has size
  // 0, so 0 can stand for null or malformed.
  return end.Found ? end.Offset + end.Length : 0;
}

EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path) {
  const UINTN size = DevicePathSize(path);
  if (size == 0) {
    return nullptr;
  }
  const Piece whole{path, size};
  return Concatenate(&whole, 1);
}

EFI_DEVICE_PATH_PROTOCOL* AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* first,
                                           const EFI_DEVICE_PATH_PROTOCOL* second) {
  if (first == nullptr && second == nullptr) {
    return EndOnlyPath();
  }
  if (first == nullptr || second == nullptr) {
    // Exactly one argument is null at this point.
    return DuplicateDevicePath(first != nullptr ? first : second);
  }
  UINTN firstBody = 0;
  const UINTN secondSize = DevicePathSize(second);
  if (!BodySize(first, &firstBody) || secondSize == 0) {
    return nullptr;
  }
  // The first path loses its end node and the second keeps its own, which closes the result: 18
  // bytes of body and a second path of 10 give 28. If the first has several instances, the second
  // extends the last of them.
  const Piece pieces[] = {{first, firstBody}, {second, secondSize}};
  return Concatenate(pieces, 2);
}

EFI_DEVICE_PATH_PROTOCOL* AppendDeviceNode(const EFI_DEVICE_PATH_PROTOCOL* path,
                                           const EFI_DEVICE_PATH_PROTOCOL* node) {
  if (node == nullptr) {
    return path == nullptr ? EndOnlyPath() : DuplicateDevicePath(path);
  }
  // Only the node's own length is used, so nothing after it is read or copied.
  const UINT16 nodeLength = NodeLength(BytesOf(node));
  if (nodeLength < DEVICE_PATH_HEADER_LENGTH) {
    return nullptr;
  }
  UINTN body = 0;
  // With a null path the body stays 0, and the result is just the node and an end node.
  if (path != nullptr && !BodySize(path, &body)) {
    return nullptr;
  }
  const Piece pieces[] = {{path, body}, {node, nodeLength}, {EndOfPathNode, sizeof EndOfPathNode}};
  return Concatenate(pieces, 3);
}

EFI_DEVICE_PATH_PROTOCOL* AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL* path,
                                                   const EFI_DEVICE_PATH_PROTOCOL* instance) {
  // Unlike a null node in AppendDeviceNode, a null instance is a failure and not a request for a
  // copy.
  if (instance == nullptr) {
    return nullptr;
  }
  if (path == nullptr) {
    return DuplicateDevicePath(instance);
  }
  UINTN body = 0;
  const UINTN instanceSize = DevicePathSize(instance);
  if (!BodySize(path, &body) || instanceSize == 0) {
    return nullptr;
  }
  // The end-of-instance node takes the place of the path's end node: 18 + 4 + 10 gives 32 bytes.
  const Piece pieces[] = {
      {path, body}, {EndOfInstanceNode, sizeof EndOfInstanceNode}, {instance, instanceSize}};
  return Concatenate(pieces, 3);
}

EFI_DEVICE_PATH_PROTOCOL* NextDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL** cursor,
                                                 UINTN* size) {
  // Cleared before any check, so each null result comes with size 0.
  if (size != nullptr) {
    *size = 0;
  }
  if (cursor == nullptr || *cursor == nullptr) {
    return nullptr;
  }
  // The rest of the path must be well-formed, not only this instance: the
  // walk of each later call then stays inside what this one read, and a
  // chain of instances with no end-of-path node cannot lead a caller's loop
  // through memory.
  const UINT8* start = BytesOf(*cursor);
  const WalkStop end = WalkToEnd(start, true);
  if (!end.Found || DevicePathSize(*cursor) == 0) {
    *cursor = nullptr;
    return nullptr;
  }
  // The copy ends with an end-of-path node even where the source had an end-of-instance node, so
  // it is a complete path. With that node at offset 18 and 4 bytes long, the copy has 22 bytes and
  // the cursor moves on by 22.
  const Piece pieces[] = {{start, end.Offset}, {EndOfPathNode, sizeof EndOfPathNode}};
  EFI_DEVICE_PATH_PROTOCOL* copy = Concatenate(pieces, 2);
  if (copy == nullptr) {
    // Out of memory: the cursor stays, so the caller may try again.
    return nullptr;
  }
  *cursor = end.InstanceEnd
                ? reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(start + end.Offset + end.Length)
                : nullptr;
  if (size != nullptr) {
    *size = end.Offset + sizeof EndOfPathNode;
  }
  return copy;
}

BOOLEAN IsDevicePathMultiInstance(const EFI_DEVICE_PATH_PROTOCOL* path) {
  // The whole path is checked first, because the walk below stops at the first end-of-instance
  // node and would miss damage after it.
  if (DevicePathSize(path) == 0) {
    return FALSE;
  }
  return WalkToEnd(BytesOf(path), true).InstanceEnd ? TRUE : FALSE;
}

EFI_DEVICE_PATH_PROTOCOL* CreateDeviceNode(UINT8 type, UINT8 subType, UINT16 length) {
  if (length < DEVICE_PATH_HEADER_LENGTH) {
    return nullptr;
  }
  UINT8* node = static_cast<UINT8*>(PoolAlloc(length));
  if (node == nullptr) {
    return nullptr;
  }
  // Pool memory comes with unknown contents, so it is cleared before the header is written. A
  // length of 12 leaves 8 zero bytes after the header.
  ZeroBytes(node, length);
  node[0] = type;
  node[1] = subType;
  WriteUnaligned16(node + 2, length);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(node);
}
